# Tests of the Direct3D 9 stand-in. Those that draw run under xvfb-run with
# Mesa's software renderer; the high-density test runs with a scale of 2.
find_package(Qt6 REQUIRED COMPONENTS Gui OpenGL)

add_executable(d3dx_math_tests
    ${CMAKE_CURRENT_LIST_DIR}/d3dx_math_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dxerr_test.cpp)
target_link_libraries(d3dx_math_tests PRIVATE kestrix_d3d9_base GTest::gtest_main)
gtest_discover_tests(d3dx_math_tests DISCOVERY_TIMEOUT 60)

add_executable(d3d9_fake_tests
    ${CMAKE_CURRENT_LIST_DIR}/fake_d3d9_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/d3dx_texture_test.cpp)
target_link_libraries(d3d9_fake_tests PRIVATE kestrix_d3d9_fake Qt6::Gui GTest::gtest_main)
gtest_discover_tests(d3d9_fake_tests DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")

set(KESTRIX_XVFB ${PROJECT_SOURCE_DIR}/scripts/xvfb-exec.sh)

add_executable(d3d9_gl_tests
    ${CMAKE_CURRENT_LIST_DIR}/d3d9_test_main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/d3d9_render_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/d3d9_direct3d_test.cpp)
target_link_libraries(d3d9_gl_tests PRIVATE kestrix_d3d9 Qt6::Gui Qt6::OpenGL GTest::gtest)
# One X server for the whole program: starting one per test would cost more
# than the tests.
add_test(NAME d3d9_gl_tests COMMAND ${KESTRIX_XVFB} $<TARGET_FILE:d3d9_gl_tests>)
set_tests_properties(d3d9_gl_tests PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=xcb" TIMEOUT 300)

add_executable(d3d9_hidpi_tests
    ${CMAKE_CURRENT_LIST_DIR}/d3d9_test_main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/d3d9_hidpi_test.cpp)
target_link_libraries(d3d9_hidpi_tests PRIVATE kestrix_d3d9 Qt6::Gui Qt6::OpenGL GTest::gtest)
add_test(NAME d3d9_hidpi_tests COMMAND ${KESTRIX_XVFB} $<TARGET_FILE:d3d9_hidpi_tests>)
set_tests_properties(d3d9_hidpi_tests PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=xcb;QT_SCALE_FACTOR=2" TIMEOUT 300)
