# The interface toolkit: menu textures, bitmap fonts, captions and the widgets
# that windows are built from. The framework comes from the program that links this.
add_library(dv_gui STATIC
  ${CMAKE_CURRENT_LIST_DIR}/MenuBase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MenuFiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MenuFade.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MenuTexture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MenuFont.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MenuText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StaticObject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DynamicObject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Bars.cpp
)
target_include_directories(dv_gui PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(dv_gui PUBLIC prismel proptree keywick dv_sound dv_d3d)
