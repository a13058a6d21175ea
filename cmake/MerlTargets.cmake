# Helpers shared by every folder's CMakeLists.txt.

# merl_add_gtest(NAME <name> SOURCES <files...> LIBS <targets...> [LABEL unit|e2e])
# One GoogleTest executable; every test in it is registered with ctest under the label. Each test
# program runs with MERL_HOME and MERL_SHM_DIR in a temporary directory of its own.
function(merl_add_gtest)
  cmake_parse_arguments(T "" "NAME;LABEL" "SOURCES;LIBS" ${ARGN})
  if(MERL_FUZZ)
    return()
  endif()
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} merl_test_home GTest::gtest GTest::gmock
                                          GTest::gtest_main)
  gtest_discover_tests(${T_NAME} PROPERTIES LABELS ${T_LABEL} DISCOVERY_TIMEOUT 60)
endfunction()

# merl_add_benchmark(NAME <name> SOURCES <files...> LIBS <targets...>)
# Built with the project, run by hand: build/bin/<name>.
function(merl_add_benchmark)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(MERL_FUZZ OR NOT MERL_BENCHMARKS)
    return()
  endif()
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark)
endfunction()

# merl_add_fuzzer(NAME <name> SOURCES <files...> LIBS <targets...>)
# A libFuzzer target, built only in the fuzz configuration (clang, MERL_FUZZ=ON). All fuzzers
# are collected under the target `fuzzers`; .ci/run builds them and runs each one briefly.
function(merl_add_fuzzer)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT MERL_FUZZ)
    return()
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  add_dependencies(fuzzers ${F_NAME})
endfunction()
