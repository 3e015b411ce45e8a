# kestrix_xfile: the DirectX file services (.x parsing), the D3DX mesh
# operations and the texture-name resolver. Talks to a device only through the
# abstract IDirect3DDevice9 interface: no Qt, no OpenGL.
find_package(ZLIB REQUIRED)

add_library(kestrix_xfile STATIC
    ${CMAKE_CURRENT_LIST_DIR}/dxfile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/xfile_parser.cpp
    ${CMAKE_CURRENT_LIST_DIR}/xfile_mszip.cpp
    ${CMAKE_CURRENT_LIST_DIR}/xfile_templates.cpp
    ${CMAKE_CURRENT_LIST_DIR}/d3dx9mesh.cpp
    ${CMAKE_CURRENT_LIST_DIR}/d3dx9mesh_load.cpp
    ${CMAKE_CURRENT_LIST_DIR}/d3dx9mesh_optimize.cpp
    ${CMAKE_CURRENT_LIST_DIR}/texture_path.cpp
)
target_include_directories(kestrix_xfile PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kestrix_xfile PUBLIC ZLIB::ZLIB)
