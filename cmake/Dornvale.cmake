include(GoogleTest)

# dv_add_gtest(<name> SOURCES ... [LIBS ...] [GL])
# One test program per area. GL marks tests that need a display (run under Xvfb).
function(dv_add_gtest name)
  cmake_parse_arguments(T "GL" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  set(labels unit)
  if(T_GL)
    set(labels gl)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES LABELS ${labels} ENVIRONMENT "DV_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()

# dv_add_benchmark(<name> SOURCES ... [LIBS ...])
function(dv_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()
