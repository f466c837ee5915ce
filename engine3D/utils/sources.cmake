target_sources(prismel_code PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/textureManager.cpp
)
