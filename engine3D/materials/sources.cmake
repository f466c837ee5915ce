target_sources(prismel_code PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/StateNames.cpp
  ${CMAKE_CURRENT_LIST_DIR}/D3DStateSnapshot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pshaders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Material.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Materials.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MaterialConfig.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MaterialScript.cpp
)
# A configuration file that does not parse is shown in a message box.
target_link_libraries(prismel_code PUBLIC dv_msgbox)
