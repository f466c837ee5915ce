include(GoogleTest)

# dv_publish_headers(<target> [FILES header ...])
# A target publishes only its own headers: its include folder in the build
# tree holds a link to the target's source folder at the same relative path
# (or links to the named headers alone), so "framework/Checks.h" is found only
# by what links the framework. No target puts the source root on its include
# path.
function(dv_publish_headers target)
  cmake_parse_arguments(P "" "" "FILES" ${ARGN})
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  if(NOT P_FILES)
    # A folder with a target of its own below it publishes its headers one by one.
    file(GLOB subdirs LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
    foreach(dir ${subdirs})
      if(IS_DIRECTORY ${dir} AND EXISTS ${dir}/CMakeLists.txt)
        file(GLOB P_FILES RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.inc)
        break()
      endif()
    endforeach()
  endif()
  if(P_FILES)
    file(MAKE_DIRECTORY ${root}/${rel})
    foreach(f ${P_FILES})
      file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${f} ${root}/${rel}/${f} SYMBOLIC)
    endforeach()
  else()
    get_filename_component(parent ${root}/${rel} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${rel} SYMBOLIC)
  endif()
  get_target_property(type ${target} TYPE)
  set(scope PUBLIC)
  if(type STREQUAL "INTERFACE_LIBRARY")
    set(scope INTERFACE)
  endif()
  target_include_directories(${target} ${scope} ${root})
  # Check loci name the header by its path in the source tree (the relative
  # form is what ccache hands the compiler).
  target_compile_options(${target} ${scope} -fmacro-prefix-map=${root}/= -fmacro-prefix-map=include/${target}/=)
endfunction()

# Adds every subfolder of the current folder that has a CMakeLists.txt.
function(dv_add_subfolders)
  file(GLOB dirs LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(dir ${dirs})
    if(IS_DIRECTORY ${dir} AND EXISTS ${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# dv_add_gtest(<name> SOURCES ... [LIBS ...] [GL] [GL_TESTS filter] [LONG_TESTS filter])
# One test program per area. GL marks tests that need a display (run under Xvfb);
# GL_TESTS marks only the tests a GoogleTest filter ("Suite.*:Other.*") selects,
# the program's other tests need none. A display test holds one "display"
# resource: scripts/ctest-displays.sh runs them on several X servers at once,
# each test on the server CTest gives it. LONG_TESTS names tests that run for
# minutes: CTest starts them first even before it has timings of its own, and
# gives them a time limit of their own above the suite's default.
function(dv_add_gtest name)
  cmake_parse_arguments(T "GL" "GL_TESTS;LONG_TESTS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  if(T_GL OR T_GL_TESTS)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/on-display.sh)
  else()
    # For the run of each program whole (tests/CMakeLists.txt).
    set_property(GLOBAL APPEND PROPERTY DV_UNIT_TEST_PROGRAMS "$<TARGET_FILE:${name}>|${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  # The program's tests in parts: filter|label|cost.
  set(label unit)
  if(T_GL)
    set(label gl)
  endif()
  if(T_GL_TESTS AND T_LONG_TESTS)
    message(FATAL_ERROR "dv_add_gtest(${name}): GL_TESTS and LONG_TESTS cannot be combined")
  elseif(T_GL_TESTS)
    set(parts "-${T_GL_TESTS}|unit|0" "${T_GL_TESTS}|gl|0")
  elseif(T_LONG_TESTS)
    set(parts "-${T_LONG_TESTS}|${label}|0" "${T_LONG_TESTS}|${label}|1000")
  else()
    set(parts "*|${label}|0")
  endif()
  foreach(part ${parts})
    string(REPLACE "|" ";" part "${part}")
    list(GET part 0 filter)
    list(GET part 1 label)
    list(GET part 2 cost)
    set(resources "")
    if(label STREQUAL gl)
      set(resources RESOURCE_GROUPS display:1)
    endif()
    if(cost GREATER 0)
      # The long tests; several times slower under the thread sanitizer.
      if(DV_TSAN)
        list(APPEND resources TIMEOUT 7200)
      else()
        list(APPEND resources TIMEOUT 1800)
      endif()
    endif()
    # Listing a program's tests is given time for a loaded machine.
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 120
      TEST_FILTER "${filter}"
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES LABELS ${label} ENVIRONMENT "DV_SOURCE_DIR=${CMAKE_SOURCE_DIR}" COST ${cost} ${resources})
  endforeach()
endfunction()

# dv_add_benchmark(<name> SOURCES ... [LIBS ...])
function(dv_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# Fuzz builds (make fuzz, clang): all code gets coverage feedback and the
# sanitizers, so the libraries a fuzz target calls are instrumented too. Each
# library keeps its own copy of the exception classes on purpose; private
# aliases keep the address sanitizer from taking those copies for ODR faults.
if(DV_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
    "SHELL:-mllvm -asan-use-private-alias=1")
  add_link_options(-fsanitize=address,undefined)
endif()

# The ThreadSanitizer build (make tsan, clang): every library instrumented, so
# a race between the game's threads is seen in whichever library it falls.
if(DV_TSAN)
  add_compile_options(-fsanitize=thread)
  add_link_options(-fsanitize=thread)
endif()

# dv_add_fuzzer(<name> SOURCES ... [LIBS ...] [CORPUS dir])
# The sources define LLVMFuzzerTestOneInput. With DV_FUZZ, fuzz_<name> is the
# libFuzzer program (run it with the corpus folder as its argument). Every build
# also makes replay_<name>, a plain program that runs each input of the corpus
# once (its main is dv_fuzz_replay, compiled once in fuzz/); with a CORPUS it
# is a test of its own.
function(dv_add_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(DV_FUZZ)
    add_executable(fuzz_${name} ${F_SOURCES})
    target_link_libraries(fuzz_${name} PRIVATE ${F_LIBS})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  endif()
  add_executable(replay_${name} ${F_SOURCES})
  target_link_libraries(replay_${name} PRIVATE ${F_LIBS} dv_fuzz_replay)
  if(F_CORPUS)
    get_filename_component(corpus ${F_CORPUS} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    add_test(NAME fuzz_replay.${name} COMMAND replay_${name} ${corpus})
    set_tests_properties(fuzz_replay.${name} PROPERTIES LABELS unit)
  endif()
endfunction()
