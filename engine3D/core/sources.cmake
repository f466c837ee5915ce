target_sources(prismel_code PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/PrismelGlobals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReCreator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EngineUtils.cpp
  ${CMAKE_CURRENT_LIST_DIR}/E3DSoundMessage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/eng_interface.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Engine3D.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Camera.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lights.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NodeLoader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DrawFunctions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bbox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Intersection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vshaders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UVGenerator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AnimatedSprite.cpp
)
