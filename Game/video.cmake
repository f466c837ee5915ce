# Video: XviD streams decoded into a ring of frames, the surfaces they are
# copied into, and full-screen playback with the soundtrack. The framework
# comes from the program that links this.
find_library(DV_XVIDCORE xvidcore REQUIRED)
add_library(dv_video STATIC
  ${CMAKE_CURRENT_LIST_DIR}/SurfaceAllocator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XvidStream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VideoPlayer.cpp
)
target_include_directories(dv_video PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(dv_video PUBLIC dv_sound dv_d3d dv_platform_files keywick dvinput ${DV_XVIDCORE})
