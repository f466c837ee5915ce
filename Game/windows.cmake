# Windows, their layout files, and the list and grid windows: part of the
# interface toolkit (gui.cmake, included before this fragment).
target_sources(dv_gui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WindowLayout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScrollWindow.cpp
)
