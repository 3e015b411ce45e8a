# Direct3D 9 stand-in.
#   kestrix_d3d9_base - D3DX math, result names and format facts: plain C++
#   kestrix_d3dx_tex  - D3DX texture loading (Qt image readers)
#   kestrix_d3d9      - the runtime over OpenGL through Qt
#   kestrix_d3d9_fake - a recording IDirect3D9 / IDirect3DDevice9 for tests
find_package(Qt6 REQUIRED COMPONENTS Gui OpenGL)

add_library(kestrix_d3d9_base STATIC
    ${CMAKE_CURRENT_LIST_DIR}/d3dx9math.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dxerr.cpp
    ${CMAKE_CURRENT_LIST_DIR}/d3d9_formats.cpp)
target_include_directories(kestrix_d3d9_base PUBLIC ${CMAKE_CURRENT_LIST_DIR})

add_library(kestrix_d3dx_tex STATIC ${CMAKE_CURRENT_LIST_DIR}/d3dx9tex.cpp)
target_link_libraries(kestrix_d3dx_tex PUBLIC kestrix_d3d9_base PRIVATE Qt6::Gui)

add_library(kestrix_d3d9 STATIC
    ${CMAKE_CURRENT_LIST_DIR}/d3d9_gl_direct3d.cpp
    ${CMAKE_CURRENT_LIST_DIR}/d3d9_gl_device.cpp
    ${CMAKE_CURRENT_LIST_DIR}/d3d9_gl_resources.cpp
    ${CMAKE_CURRENT_LIST_DIR}/d3d9_gl_pipeline.cpp)
target_link_libraries(kestrix_d3d9 PUBLIC kestrix_d3d9_base kestrix_d3dx_tex Qt6::Gui Qt6::OpenGL)

add_library(kestrix_d3d9_fake STATIC ${CMAKE_CURRENT_LIST_DIR}/fake_d3d9.cpp)
target_link_libraries(kestrix_d3d9_fake PUBLIC kestrix_d3d9_base kestrix_d3dx_tex)
