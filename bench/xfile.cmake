# The benchmark table (bench_table) and its .x rows alone (xfile_bench): each
# comparison interleaved in fresh processes. Assimp's command-line tool
# (Debian's assimp-utils) is the peer of the .x rows when it is in PATH; the
# rows without a peer are skipped with a note, so nothing here needs it.
add_library(kestrix_bench_support STATIC
    ${CMAKE_CURRENT_LIST_DIR}/paired_runs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/par_capacity.cpp
    ${CMAKE_CURRENT_LIST_DIR}/flight_models.cpp
    ${CMAKE_CURRENT_LIST_DIR}/xfile_bench_gen.cpp
    ${CMAKE_CURRENT_LIST_DIR}/xfile_floor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/xfile_load.cpp
)
target_include_directories(kestrix_bench_support PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kestrix_bench_support PUBLIC kestrix_model kestrix_d3dx_mesh)

foreach(bench bench_table xfile_bench)
    add_executable(${bench} ${CMAKE_CURRENT_LIST_DIR}/bench_table.cpp)
    target_link_libraries(${bench} PRIVATE kestrix_bench_support)
    add_dependencies(${bench} kestrix kestrix-editor raw_gl_mesh empty_gl_window)
    target_compile_definitions(${bench} PRIVATE
        KESTRIX_TOOL="$<TARGET_FILE:kestrix>"
        KESTRIX_EDITOR="$<TARGET_FILE:kestrix-editor>"
        KESTRIX_RAW_GL="$<TARGET_FILE:raw_gl_mesh>"
        KESTRIX_EMPTY_GL="$<TARGET_FILE:empty_gl_window>")
endforeach()
target_compile_definitions(xfile_bench PRIVATE KESTRIX_BENCH_DEFAULT_ROWS="x")

# Load time against triangle count for a fan on one edge and a regular grid.
add_executable(xfile_shapes_bench ${CMAKE_CURRENT_LIST_DIR}/xfile_shapes_bench.cpp)
target_link_libraries(xfile_shapes_bench PRIVATE kestrix_bench_support)

# The OpenGL peers of the editor's rows: an empty window (start-up) and the
# same mesh drawn with OpenGL directly (FormPaint).
find_package(Qt6 REQUIRED COMPONENTS Widgets OpenGLWidgets)
add_executable(empty_gl_window ${CMAKE_CURRENT_LIST_DIR}/empty_gl_window.cpp)
target_link_libraries(empty_gl_window PRIVATE Qt6::Widgets Qt6::OpenGLWidgets)
add_executable(raw_gl_mesh ${CMAKE_CURRENT_LIST_DIR}/raw_gl_mesh.cpp)
target_link_libraries(raw_gl_mesh PRIVATE kestrix_bench_support Qt6::Widgets Qt6::OpenGLWidgets)
