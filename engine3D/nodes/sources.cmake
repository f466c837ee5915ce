target_sources(prismel_code PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Physics.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SceneNode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BoundaryNode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PropertyNode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GroupMeshNode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MeshNode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BoneNode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ParticleNode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LodNode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SkyboxNode.cpp
)
