# Helpers shared by the subsystem folders.

# quorlen_library(<name> [LIBS ...]): a static library of every .cpp in the
# calling folder, compiled QUORLEN_UNITY_BATCH files at a time (a unity
# build): the headers, Qt's above all, cost more than the files' own code,
# and a batch reads them once. The files of a folder therefore share one
# translation unit: names of their own (in an anonymous namespace or static)
# must differ between them, and each file includes what it uses itself.
function(quorlen_library name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  quorlen_unity(${name})
  # In the sanitizer build a library of windows or adapters (a ui/ or qt/
  # folder) is compiled without optimisation and without the fuzzers'
  # coverage counters: no fuzzer runs its code, its tests spend their time in
  # Qt and in waiting, and optimising under the sanitizers costs as much again
  # as compiling. The engine libraries keep -O1 and the counters.
  get_filename_component(folder_name ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  if(QUORLEN_SANITIZE AND folder_name MATCHES "^(ui|qt)$")
    target_compile_options(${name} PRIVATE -O0)
  elseif(QUORLEN_FUZZ_COVERAGE)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# quorlen_unity(<target>): compiles the target's files QUORLEN_UNITY_BATCH at a
# time, as quorlen_library explains.
function(quorlen_unity target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ${QUORLEN_UNITY_BUILD}
                                             UNITY_BUILD_BATCH_SIZE ${QUORLEN_UNITY_BATCH})
  # In a batch every file is an included one, so GCC takes a class of a file's
  # own that holds a type of the file's anonymous namespace (a pimpl's inside)
  # for one that several translation units share.
  if(QUORLEN_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# quorlen_test_folder(<folder> [LIBS ...]): one test program per folder of
# tests/, made of every *_test.cpp in it.
# Test code is compiled without optimisation: it halves the build of the test
# programs, and what they test (the libraries) keeps the build's own flags.
# It is compiled in batches too, which more than halves it again: a folder's
# test files share one translation unit per batch, so their own helpers need
# names that differ.
# Every test sees the same folders of the source tree: the shipped data
# (QUORLEN_DATA_DIR), the tests' own files (QUORLEN_TEST_DATA_DIR), the tree
# itself (QUORLEN_SOURCE_DIR) and the SMTP server the alarm e-mail goes to
# (QUORLEN_SMTP_SINK, Debian's python3-aiosmtpd).
# Headers given are precompiled.
function(quorlen_test_code target)
  target_compile_options(${target} PRIVATE -O0)
  quorlen_unity(${target})
  target_compile_definitions(
    ${target}
    PRIVATE QUORLEN_DATA_DIR="${PROJECT_SOURCE_DIR}/data/"
            QUORLEN_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data/"
            QUORLEN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
            QUORLEN_SMTP_SINK="${PROJECT_SOURCE_DIR}/tests/support/smtp_sink.py")
  if(ARGN)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# The headers every Google Test program precompiles, once for all the folders
# whose libraries add no compile flags of their own (see NO_PCH below).
set(QUORLEN_TEST_PCH <gtest/gtest.h> <gmock/gmock.h> <string> <vector>)
function(quorlen_test_pch)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/quorlen_test_pch.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// The shared precompiled header's owner.\n")
  add_library(quorlen_test_pch OBJECT ${source})
  target_include_directories(quorlen_test_pch PRIVATE ${PROJECT_SOURCE_DIR}
                                                      ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(quorlen_test_pch PRIVATE GTest::gtest GTest::gmock)
  quorlen_test_code(quorlen_test_pch ${QUORLEN_TEST_PCH})
endfunction()

# A folder whose libraries bring compile flags of their own (Qt's definitions
# and include folders, above all) cannot use the shared precompiled header:
# GCC refuses it (-Winvalid-pch, an error with QUORLEN_WERROR) and clang stops
# at a macro that differs. Such a folder says NO_PCH and is compiled without
# one: its one or two batches cost less than a precompiled header of its own.
function(quorlen_test_folder folder)
  cmake_parse_arguments(ARG "NO_PCH" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  set(target ${folder}_tests)
  add_executable(${target} ${sources})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  quorlen_test_code(${target})
  if(NOT ARG_NO_PCH)
    target_precompile_headers(${target} REUSE_FROM quorlen_test_pch)
  endif()
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} quorlen_testsupport GTest::gtest_main
                                          GTest::gmock)
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
                       PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# quorlen_qtest_folder(<folder> [LIBS ...] [ENVIRONMENT ...]): one Qt Test
# program, <folder>_qtests, of every *_qtest.cpp in tests/<folder>/ (each
# registers its class with QUORLEN_QTEST_MAIN, tests/support/qtest_main.h).
# Each file is a CTest test of its own, <folder>.<file's name>, which runs
# the program with the file's name, on the offscreen platform so no display
# is needed.
function(quorlen_qtest_folder folder)
  cmake_parse_arguments(ARG "" "" "LIBS;ENVIRONMENT" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_qtest.cpp)
  if(NOT sources)
    return()
  endif()
  set(target ${folder}_qtests)
  add_executable(${target} ${sources})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  quorlen_test_code(${target})
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} quorlen_testsupport quorlen_qtest_main)
  foreach(source ${sources})
    get_filename_component(name ${source} NAME_WE)
    # A main of its own would clash with the program's.
    file(STRINGS ${source} own_main REGEX "^QTEST_[A-Z_]*MAIN\\(")
    if(own_main)
      message(FATAL_ERROR "${source}: the Qt tests of tests/${folder}/ share one program; "
                          "end the file with QUORLEN_QTEST_MAIN(Class) "
                          "(tests/support/qtest_main.h) instead of ${own_main}")
    endif()
    add_test(NAME ${folder}.${name} COMMAND ${target} ${name})
    # A Qt test file runs longer than a GoogleTest case; see COST in
    # tests/CMakeLists.txt.
    set_tests_properties(${folder}.${name} PROPERTIES ENVIRONMENT
                         "QT_QPA_PLATFORM=offscreen;${ARG_ENVIRONMENT}" COST 5)
  endforeach()
endfunction()

# quorlen_benchmark(<source>): one Google Benchmark program per *_bench.cpp.
function(quorlen_benchmark source)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  get_filename_component(name ${source} NAME_WE)
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
endfunction()

# quorlen_fuzzer(<source> RUNS <n> [LIBS ...]): a libFuzzer program, and a
# short bounded run of it as a test.
function(quorlen_fuzzer source)
  cmake_parse_arguments(ARG "" "RUNS" "LIBS" ${ARGN})
  get_filename_component(name ${source} NAME_WE)
  add_executable(${name} ${source})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  if(NOT ARG_RUNS)
    set(ARG_RUNS 20000)
  endif()
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
  file(MAKE_DIRECTORY ${work})
  # The run ends after its count of inputs, or after 4 minutes on a slow or
  # loaded machine (on 2 busy cores the report server's clients took over 10
  # minutes for their count, and the test's timeout failed them): what fails
  # the test is a fault found, never the machine's pace. The inputs found stay
  # in the work folder, so the next run goes on from there.
  set(bound -runs=${ARG_RUNS} -max_total_time=240 -seed=1 -max_len=4096)
  if(EXISTS ${corpus})
    add_test(NAME fuzz.${name} COMMAND ${name} ${bound} ${work} ${corpus})
  else()
    add_test(NAME fuzz.${name} COMMAND ${name} ${bound} ${work})
  endif()
  # A bounded run takes seconds to minutes; see COST in tests/CMakeLists.txt.
  set_tests_properties(fuzz.${name} PROPERTIES COST 10)
endfunction()
