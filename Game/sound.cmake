# Sound: the manager and the sounds, samples, streams and packs over the FSOUND
# layer. The framework comes from the program that links this.
add_library(dv_sound STATIC
  ${CMAKE_CURRENT_LIST_DIR}/FSound.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FSoundManager.cpp
)
target_include_directories(dv_sound PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(dv_sound PUBLIC dv_fsound dv_d3d dv_platform_files)
