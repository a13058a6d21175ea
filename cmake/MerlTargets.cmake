# Helpers shared by every folder's CMakeLists.txt.
#
# Deliverables
# ------------
# The system is eight deliverables. Each is declared once, in its own folder, with
#
#   merl_add_deliverable(<NAME>
#     [MAIN <file>]              # programs only: the file with main()
#     [SOURCES <files...>]       # more code can be added later with target_sources(<core> ...)
#     [LINKS <deliverables...>]  # the other deliverables it links (each must be allowed below)
#     [USES <targets...>]        # platform and outside libraries, static helpers it links
#     [LOADS <targets...>]       # libraries it loads by name at run time (built with it)
#     [STARTS <targets...>])     # programs it starts by name (built with it)
#
# which makes two targets:
#   <name>_core   (lower case, e.g. ktxcreq_core): a static library holding all the code, each
#                 source compiled once. Tests of the deliverable's internals link it and take
#                 only the objects they reach.
#   <NAME>        libNAME.so or the program NAME, made of all the core's objects. Tests of its exported
#                 behaviour link this (or load it by name); a shared library exports only what
#                 carries its export macro, and its exports are compared with <NAME>.exports
#                 beside its CMakeLists.txt (see merl_check_exports).
# Declared deliverables are installed (see "Installation" below).
# A process holds a library either as its .so or as its core, never both: two copies would mean
# two sets of singletons. Configuring fails when a program, test or library would.
#
# The table below is the only place that says which deliverable may link which. Configuring
# fails when a deliverable names, or reaches through a static or object library, a deliverable
# it may not link, or embeds another deliverable's core. The table is also written to
# <build>/merl_deliverables.txt, from which the test `deliverable_links` checks the NEEDED
# entries of every built deliverable.
#
# Two floors lie outside the table. platform/, the layer over the operating system and the class
# library, includes and links nothing of the product (runtime/, utility/, request/, registry/ and
# the deliverables above them) nor anything of outside/. outside/ holds the stand-ins of the
# outside libraries and resource libraries that the system links or loads by name: like the real
# ones, which use their own product's libraries, they may use the product's libraries. The test
# `include_rules` (cmake/check_includes.sh) checks the includes of platform/ and of the simulated
# host, and that the includes of files form no circle.
#
# Tests, benchmarks and fuzzers
# -----------------------------
#   merl_add_gtest(NAME <name> SOURCES <files...> LIBS <targets...> [LOADS <targets...>]
#                  [STARTS <targets...>] [LABEL unit|e2e])
#   merl_add_benchmark(NAME <name> SOURCES <files...> LIBS <targets...> [LOADS ...] [STARTS ...])
#   merl_add_fuzzer(NAME <name> SOURCES <files...> LIBS <targets...> [LOADS ...] [STARTS ...])
# LOADS names the libraries the program loads by name at run time, STARTS the programs it starts
# by name: both are built before it; neither is linked.

set(_MERL_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})  # where the check scripts lie

# name       kind     folder           may link
set(_MERL_DELIVERABLE_TABLE
  "GWQCWVC9  SHARED   runtime"
  "KTXUTLPP  SHARED   utility"
  "ktxccdlg  SHARED   registry         KTXUTLPP"
  "ktxcreq   SHARED   request          GWQCWVC9 KTXUTLPP ktxccdlg"
  "KTXCTCPD  PROGRAM  daemon           GWQCWVC9 ktxcreq KTXUTLPP ktxccdlg"
  "L4MERL    SHARED   editor           ktxcreq KTXUTLPP"
  "MERLSRV   PROGRAM  tools/console    ktxcreq KTXUTLPP ktxccdlg"
  "KTXCMSGP  PROGRAM  tools/launcher")

set(MERL_DELIVERABLES "")
foreach(row IN LISTS _MERL_DELIVERABLE_TABLE)
  string(REGEX REPLACE " +" ";" row "${row}")
  list(POP_FRONT row name kind folder)
  list(APPEND MERL_DELIVERABLES ${name})
  set(MERL_DELIVERABLE_${name}_KIND ${kind})
  set(MERL_DELIVERABLE_${name}_FOLDER ${folder})
  set(MERL_DELIVERABLE_${name}_MAY_LINK ${row})
endforeach()

function(_merl_core_of name out)
  string(TOLOWER "${name}_core" core)
  set(${out} ${core} PARENT_SCOPE)
endfunction()

# Records what a target loads and starts by name at run time; both are built before it.
function(_merl_runtime_needs target)
  cmake_parse_arguments(R "" "" "LOADS;STARTS" ${ARGN})
  if(R_LOADS OR R_STARTS)
    add_dependencies(${target} ${R_LOADS} ${R_STARTS})
  endif()
  set_property(TARGET ${target} APPEND PROPERTY MERL_LOADS ${R_LOADS})
endfunction()

function(merl_add_deliverable name)
  cmake_parse_arguments(D "" "MAIN" "SOURCES;LINKS;USES;LOADS;STARTS" ${ARGN})
  if(NOT name IN_LIST MERL_DELIVERABLES)
    message(FATAL_ERROR "${name} is not a deliverable (see cmake/MerlTargets.cmake)")
  endif()
  set(kind ${MERL_DELIVERABLE_${name}_KIND})
  set(folder ${PROJECT_SOURCE_DIR}/${MERL_DELIVERABLE_${name}_FOLDER})
  if(NOT CMAKE_CURRENT_SOURCE_DIR STREQUAL folder)
    message(FATAL_ERROR "${name} is declared in ${CMAKE_CURRENT_SOURCE_DIR}; its folder is ${folder}")
  endif()
  foreach(link IN LISTS D_LINKS)
    if(NOT link IN_LIST MERL_DELIVERABLE_${name}_MAY_LINK)
      message(FATAL_ERROR "${name} may not link ${link}")
    endif()
  endforeach()
  if(D_MAIN AND NOT kind STREQUAL "PROGRAM")
    message(FATAL_ERROR "${name} is a shared library: it has no MAIN")
  endif()

  _merl_core_of(${name} core)
  add_library(${core} STATIC ${D_SOURCES})
  target_include_directories(${core} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${core} PUBLIC ${D_LINKS} ${D_USES})
  if(kind STREQUAL "SHARED")
    add_library(${name} SHARED $<TARGET_OBJECTS:${core}>)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    merl_check_exports(${name})
  else()
    add_executable(${name} ${D_MAIN} $<TARGET_OBJECTS:${core}>)
  endif()
  # All of the core's objects, and its usage requirements.
  target_link_libraries(${name} PRIVATE ${core})
  _merl_runtime_needs(${name} LOADS ${D_LOADS} STARTS ${D_STARTS})
  set_property(GLOBAL APPEND PROPERTY MERL_DECLARED_DELIVERABLES ${name})
endfunction()

# Installation
# ------------
# `cmake --install build/<preset> --prefix DIR` installs every declared deliverable and every
# program named with merl_install_programs into DIR/bin, each shared library that their processes
# link or load by name (LOADS) into DIR/lib, the files added with merl_add_data_files into
# DIR/share/merl (with SYSTEM/, the working directory of started programs) and the headers named
# with merl_install_headers into DIR/include. Libraries built into a folder of their own (the
# connectivity product's, the emulators' and the tool libraries' stand-ins) are outside the
# system and are not installed.
# All of it is the install component `merl` (CMAKE_INSTALL_DEFAULT_COMPONENT_NAME), except the
# programs that merl_install_programs gives a component of their own, with those libraries of
# their processes that the system's programs do not use; each component is a package of its own.
#   merl_install_programs(<component> <targets...>)
#   merl_add_data_files(<files...>)    # beside the programs in the build tree, share/merl installed
#   merl_install_headers(<files...>)   # under DIR/include, by their path in the source tree

function(merl_install_programs component)
  set_property(GLOBAL APPEND PROPERTY MERL_INSTALL_COMPONENTS ${component})
  set_property(GLOBAL APPEND PROPERTY MERL_INSTALLED_PROGRAMS_${component} ${ARGN})
endfunction()

function(merl_add_data_files)
  foreach(file IN LISTS ARGN)
    get_filename_component(name ${file} NAME)
    configure_file(${file} ${MERL_OUTPUT_DIR}/${name} COPYONLY)
    install(FILES ${file} DESTINATION share/merl)
  endforeach()
endfunction()

function(merl_install_headers)
  foreach(file IN LISTS ARGN)
    get_filename_component(absolute ${file} ABSOLUTE)
    file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${absolute})
    get_filename_component(folder ${path} DIRECTORY)
    install(FILES ${file} DESTINATION include/${folder})
  endforeach()
endfunction()

# The images (programs, shared libraries) into the install component, each with the shared
# libraries of its process that are not in the list named <done> already; that list gains them.
function(_merl_install_images component images done)
  set(new "")
  foreach(image IN LISTS images)
    _merl_process_libraries(${image} libraries)
    list(APPEND new ${image} ${libraries})
  endforeach()
  list(REMOVE_DUPLICATES new)
  list(REMOVE_ITEM new ${${done}} "")
  foreach(target IN LISTS new)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      install(TARGETS ${target} RUNTIME DESTINATION bin COMPONENT ${component})
    else()
      get_target_property(folder ${target} LIBRARY_OUTPUT_DIRECTORY)
      if(folder STREQUAL MERL_OUTPUT_DIR)
        install(TARGETS ${target} LIBRARY DESTINATION lib COMPONENT ${component})
      endif()
    endif()
  endforeach()
  set(${done} ${${done}} ${new} PARENT_SCOPE)
endfunction()

# Run once the whole tree is configured: what is linked and loaded is known only then.
function(_merl_install)
  get_property(declared GLOBAL PROPERTY MERL_DECLARED_DELIVERABLES)
  set(installed "")
  _merl_install_images(${CMAKE_INSTALL_DEFAULT_COMPONENT_NAME} "${declared}" installed)
  install(DIRECTORY ${CMAKE_BINARY_DIR}/share/merl/SYSTEM DESTINATION share/merl)
  get_property(components GLOBAL PROPERTY MERL_INSTALL_COMPONENTS)
  list(REMOVE_DUPLICATES components)
  foreach(component IN LISTS components)
    get_property(programs GLOBAL PROPERTY MERL_INSTALLED_PROGRAMS_${component})
    _merl_install_images(${component} "${programs}" installed)
  endforeach()
  # What the install and the packages hold, built without the rest of the tree (tests,
  # benchmarks): `cmake --build --preset release --target installed`.
  add_custom_target(installed)
  add_dependencies(installed ${installed})
endfunction()

# merl_check_exports(<shared library>)
# The test <target>_exports compares the library's dynamic symbols (demangled, sorted, without
# the toolchain's and the sanitizers' own) with <target>.exports in the current source folder.
# After a deliberate change of the exports, rewrite the list with
#   cmake/check_exports.sh --update nm build/ci/bin/lib<target>.so <folder>/<target>.exports
function(merl_check_exports target)
  if(MERL_FUZZ)
    return()
  endif()
  add_test(NAME ${target}_exports
    COMMAND ${_MERL_CMAKE_DIR}/check_exports.sh ${CMAKE_NM} $<TARGET_FILE:${target}>
            ${CMAKE_CURRENT_SOURCE_DIR}/${target}.exports)
  set_tests_properties(${target}_exports PROPERTIES LABELS unit)
  merl_mark_tests(${target}_exports)
endfunction()

# merl_mark_tests(<tests...>)
# Every test runs with MERL_STARTED_BY_TEST naming it (its folder in the build tree and the test
# program or test), which every program it starts inherits, and needs the fixture programs_left,
# whose cleanup test runs after all others: it fails when a program that carries this tree's value
# is still running, names it with its test, and ends it (cmake/check_programs_left.sh). Call it
# after each add_test; merl_add_gtest marks its own tests.
set(_MERL_TEST_MARK ENVIRONMENT_MODIFICATION MERL_STARTED_BY_TEST=set:<test>
                    FIXTURES_REQUIRED programs_left)
function(merl_mark_tests)
  foreach(test IN LISTS ARGN)
    set(mark ${_MERL_TEST_MARK})
    list(TRANSFORM mark REPLACE "<test>" ${CMAKE_CURRENT_BINARY_DIR}/${test})
    set_tests_properties(${test} PROPERTIES ${mark})
  endforeach()
endfunction()

# merl_add_gtest(NAME <name> SOURCES <files...> LIBS <targets...> [LOADS ...] [STARTS ...]
#                [LABEL unit|e2e] [ENV <VAR=value>])
# One GoogleTest executable; every test in it is registered with ctest under the label, with the
# one environment variable of ENV set. Each test program runs with MERL_HOME and MERL_SHM_DIR in a
# temporary directory of its own.
function(merl_add_gtest)
  cmake_parse_arguments(T "" "NAME;LABEL;ENV" "SOURCES;LIBS;LOADS;STARTS" ${ARGN})
  if(MERL_FUZZ)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  # Debug builds compile test code unoptimised: quicker to build, and the code it tests keeps the
  # build's own flags.
  target_compile_options(${T_NAME} PRIVATE $<$<CONFIG:Debug>:-O0>)
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} merl_test_home GTest::gtest GTest::gmock
                                          GTest::gtest_main)
  _merl_runtime_needs(${T_NAME} LOADS ${T_LOADS} STARTS ${T_STARTS})
  _merl_discover_gtests(${T_NAME} "" "${T_LABEL}" "${T_ENV}")
endfunction()

# merl_add_gtest_again(NAME <name> PREFIX <prefix> ENV <VAR=value> [LABEL unit|e2e])
# Registers every test of the GoogleTest executable <name> (made with merl_add_gtest) once more,
# as <prefix><test>, with the environment variable of ENV set: the same tests in another setting.
function(merl_add_gtest_again)
  cmake_parse_arguments(T "" "NAME;PREFIX;LABEL;ENV" "" ${ARGN})
  if(NOT MERL_FUZZ)
    _merl_discover_gtests(${T_NAME} "${T_PREFIX}" "${T_LABEL}" "${T_ENV}")
  endif()
endfunction()

# Registers the tests of a GoogleTest executable, each with its name after `prefix`, the label
# (unit when empty), the mark of merl_mark_tests and the environment variable of `env` (none when
# empty). The mark names the executable with the prefix, so that a program left behind is told by
# its run.
function(_merl_discover_gtests name prefix label env)
  if(NOT label)
    set(label unit)
  endif()
  set(properties LABELS ${label} ${_MERL_TEST_MARK})
  list(TRANSFORM properties REPLACE "<test>" ${CMAKE_CURRENT_BINARY_DIR}/${prefix}${name})
  if(env)
    list(APPEND properties ENVIRONMENT ${env})
  endif()
  gtest_discover_tests(${name} TEST_PREFIX "${prefix}" PROPERTIES ${properties}
                       DISCOVERY_TIMEOUT 60)
endfunction()

# merl_add_screenshots(NAME <program> SOURCES <files...> LIBS <targets...> [LOADS ...]
#                      [STARTS ...] [ENV <VAR=value>...])
# A program that shows windows on a real display (Xvfb), checks them and saves each as a
# screenshot into <build>/screenshots; its test has the program's name. The tests take turns:
# two `xvfb-run -a` started at once can pick the same display number.
function(merl_add_screenshots)
  cmake_parse_arguments(S "" "NAME" "SOURCES;LIBS;LOADS;STARTS;ENV" ${ARGN})
  if(MERL_FUZZ)
    return()
  endif()
  find_program(MERL_XVFB_RUN xvfb-run)
  if(NOT MERL_XVFB_RUN)
    return()
  endif()
  add_executable(${S_NAME} ${S_SOURCES})
  target_link_libraries(${S_NAME} PRIVATE ${S_LIBS})
  _merl_runtime_needs(${S_NAME} LOADS ${S_LOADS} STARTS ${S_STARTS})
  add_test(NAME ${S_NAME}
    COMMAND ${MERL_XVFB_RUN} -a -s "-screen 0 1024x768x24" $<TARGET_FILE:${S_NAME}>
            ${CMAKE_BINARY_DIR}/screenshots)
  set_tests_properties(${S_NAME} PROPERTIES LABELS e2e RESOURCE_LOCK xvfb)
  merl_mark_tests(${S_NAME})
  # A home and named objects in folders of this build tree (ENV may name other ones): never the
  # user's, nor those of another tree running the same program at the same time.
  set_tests_properties(${S_NAME} PROPERTIES ENVIRONMENT
                       "MERL_HOME=${CMAKE_CURRENT_BINARY_DIR}/${S_NAME}_home;MERL_SHM_DIR=${CMAKE_CURRENT_BINARY_DIR}/${S_NAME}_objects;${S_ENV}")
endfunction()

# merl_add_benchmark(NAME <name> SOURCES <files...> LIBS <targets...> [LOADS ...] [STARTS ...])
# Built with the project, run by hand: build/bin/<name>.
function(merl_add_benchmark)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS;LOADS;STARTS" ${ARGN})
  if(MERL_FUZZ OR NOT MERL_BENCHMARKS)
    return()
  endif()
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark)
  _merl_runtime_needs(${B_NAME} LOADS ${B_LOADS} STARTS ${B_STARTS})
endfunction()

# merl_add_fuzzer(NAME <name> SOURCES <files...> LIBS <targets...> [LOADS ...] [STARTS ...])
# A libFuzzer target, built only in the fuzz configuration (clang, MERL_FUZZ=ON). All fuzzers
# are collected under the target `fuzzers`; .ci/run builds them and runs each one briefly.
function(merl_add_fuzzer)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS;LOADS;STARTS" ${ARGN})
  if(NOT MERL_FUZZ)
    return()
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  _merl_runtime_needs(${F_NAME} LOADS ${F_LOADS} STARTS ${F_STARTS})
  add_dependencies(fuzzers ${F_NAME})
endfunction()

# ---- The link check, run once the whole tree is configured ----

# Every program and shared library of the build, in `dir` and below.
function(_merl_images dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  set(images "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
      list(APPEND images ${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    _merl_images(${subdir} more)
    list(APPEND images ${more})
  endforeach()
  set(${out} ${images} PARENT_SCOPE)
endfunction()

# What an image is made of: <out>_EMBEDDED the static and object libraries whose code it holds,
# <out>_NEEDED the shared libraries it links directly (its NEEDED entries).
function(_merl_image_links image out)
  get_target_property(queue ${image} LINK_LIBRARIES)
  set(embedded "")
  set(needed "")
  set(seen "")
  while(NOT queue STREQUAL "")  # not while(queue): a list ending in X-NOTFOUND reads as false
    list(POP_FRONT queue item)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(NOT TARGET "${item}" OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    get_target_property(aliased ${item} ALIASED_TARGET)
    if(aliased)
      list(APPEND queue ${aliased})
      continue()
    endif()
    get_target_property(imported ${item} IMPORTED)
    if(imported)
      continue()
    endif()
    get_target_property(type ${item} TYPE)
    if(type MATCHES "^(SHARED_LIBRARY|MODULE_LIBRARY)$")
      list(APPEND needed ${item})
      continue()
    endif()
    if(type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY)$")
      list(APPEND embedded ${item})
    endif()
    get_target_property(interface ${item} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND queue ${interface})
    endif()
  endwhile()
  set(${out}_EMBEDDED ${embedded} PARENT_SCOPE)
  set(${out}_NEEDED ${needed} PARENT_SCOPE)
endfunction()

# Every shared library in the process of `image`: what it links, what it loads by name, and what
# those link and load in turn.
function(_merl_process_libraries image out)
  set(queue ${image})
  set(reached "")
  while(NOT queue STREQUAL "")
    list(POP_FRONT queue target)
    if(target IN_LIST reached OR NOT TARGET "${target}")
      continue()  # also the -NOTFOUND of a target that loads nothing
    endif()
    list(APPEND reached ${target})
    _merl_image_links(${target} links)
    get_target_property(loads ${target} MERL_LOADS)
    list(APPEND queue ${links_NEEDED} ${loads})
  endwhile()
  list(REMOVE_ITEM reached ${image})
  set(${out} ${reached} PARENT_SCOPE)
endfunction()

function(_merl_check_links)
  get_property(declared GLOBAL PROPERTY MERL_DECLARED_DELIVERABLES)
  _merl_images(${CMAKE_SOURCE_DIR} images)
  foreach(image IN LISTS images)
    _merl_image_links(${image} own)
    _merl_process_libraries(${image} process)
    foreach(other IN LISTS declared)
      _merl_core_of(${other} core)
      if(other STREQUAL image OR NOT core IN_LIST own_EMBEDDED)
        continue()
      endif()
      if(image IN_LIST declared)
        message(SEND_ERROR "${image} holds the code of ${other} (${core}); it may only link ${other}")
      elseif(other IN_LIST process)
        message(SEND_ERROR "${image} holds both ${core} and ${other}: two copies of one library")
      endif()
    endforeach()
    if(image IN_LIST declared)
      foreach(library IN LISTS own_NEEDED)
        if(library IN_LIST MERL_DELIVERABLES AND
           NOT library IN_LIST MERL_DELIVERABLE_${image}_MAY_LINK)
          message(SEND_ERROR "${image} may not link ${library}")
        endif()
      endforeach()
    endif()
  endforeach()

  # The rules for the NEEDED test: every deliverable library's file name, and each built
  # deliverable's file with the file names it may link.
  set(rules "")
  foreach(name IN LISTS MERL_DELIVERABLES)
    if(MERL_DELIVERABLE_${name}_KIND STREQUAL "SHARED")
      string(APPEND rules "library;lib${name}.so\n")
    endif()
  endforeach()
  foreach(name IN LISTS declared)
    set(allowed "")
    foreach(link IN LISTS MERL_DELIVERABLE_${name}_MAY_LINK)
      list(APPEND allowed lib${link}.so)
    endforeach()
    list(JOIN allowed "," allowed)
    string(APPEND rules "deliverable;$<TARGET_FILE:${name}>;${allowed}\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/merl_deliverables.txt CONTENT "${rules}")
  if(NOT MERL_FUZZ)
    add_test(NAME deliverable_links
      COMMAND ${_MERL_CMAKE_DIR}/check_needed.sh ${CMAKE_READELF}
              ${CMAKE_BINARY_DIR}/merl_deliverables.txt)
    set_tests_properties(deliverable_links PROPERTIES LABELS unit)
    merl_mark_tests(deliverable_links)
  endif()
endfunction()

cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _merl_check_links)
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _merl_install)
