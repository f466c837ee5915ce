target_sources(prismel_code PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Controler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Animation.cpp
)
