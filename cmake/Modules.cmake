# One static library per folder, built from every source file in it; the
# folder's tests/ become one GoogleTest program registered with CTest.
# New modules need no edit here: adding Foo.cpp to a folder is enough.
# Test sources are compiled without optimisation whatever the tree (the code
# under test keeps the tree's flags) and on a precompiled GoogleTest header:
# the tests build in less than half the time. Their debug information is line
# tables only (a failing test's backtrace still names its lines), which saves a
# sixth of their compile time. Every test program compiles with the same flags,
# so they all share one precompiled header: building it took as long as a
# unity batch, once per program.
# In the sanitizer tree the test code keeps AddressSanitizer (a test's own
# reads of what the code under test hands back are checked) and the
# arithmetic checks of UndefinedBehaviorSanitizer; the per-access pointer
# checks (null, alignment, dynamic type) and libFuzzer's coverage are left to
# the code under test, which keeps them all. At -O0 those checks more than
# doubled the test code's compile time, the larger part of the tree's.
set(QB_TEST_FLAGS -O0 -g1)
if(QB_SANITIZE)
  list(APPEND QB_TEST_FLAGS -fno-sanitize=alignment,null,vptr)
endif()
if(QB_FUZZ)
  list(APPEND QB_TEST_FLAGS -fno-sanitize=fuzzer-no-link)
endif()
function(qb_test_options target)
  target_compile_options(${target} PRIVATE ${QB_TEST_FLAGS})
  if(NOT TARGET qb_test_pch)
    add_library(qb_test_pch OBJECT ${CMAKE_SOURCE_DIR}/cmake/TestPch.cpp)
    target_compile_options(qb_test_pch PRIVATE ${QB_TEST_FLAGS})
    target_compile_definitions(qb_test_pch PRIVATE QB_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    target_link_libraries(qb_test_pch PRIVATE qb_platform GTest::gtest)
    target_precompile_headers(qb_test_pch PRIVATE <gtest/gtest.h> <string> <vector>)
    # Clang stamps the headers' modification times into a precompiled header.
    # A fresh clone gives every header a new time, so the header's bytes, and
    # with them ccache's key of every test object, would change although no
    # source did.
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      target_compile_options(qb_test_pch PRIVATE -Xclang -fno-pch-timestamp)
    endif()
  endif()
  target_precompile_headers(${target} REUSE_FROM qb_test_pch)
endfunction()

# With QB_UNITY a target's sources compile a few at a time in one compiler run,
# which parses the shared headers once per batch instead of once per file.
# What one source of a batch declares at namespace scope (its file-local
# names, its macros, what its headers bring) is seen by the sources after it:
# where one of them declares the same name as another entity, that name would
# be redefined, made ambiguous or silently taken. cmake/unity-clashes.txt
# (made by scripts/unity_clashes.py) lists each source with such names, each
# as name@N for the entity it sees; every source goes into the first batch of
# its target that has room and sees each of its names as the same entity. A
# source listed with * compiles alone.
set(QB_UNITY_BATCH_SIZE 8)
function(qb_unity_batches)
  file(STRINGS ${CMAKE_SOURCE_DIR}/cmake/unity-clashes.txt lines REGEX "^[^#]")
  # A new list regroups the batches at the next build.
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${CMAKE_SOURCE_DIR}/cmake/unity-clashes.txt)
  foreach(line IN LISTS lines)
    string(REPLACE " " ";" entries "${line}")
    list(POP_FRONT entries rel)
    set("entries_${rel}" "${entries}")
  endforeach()
  get_property(subdirs DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
  foreach(dir IN ITEMS ${CMAKE_SOURCE_DIR} ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    # A source's batch is a property of the source, not of the target: a source
    # that several targets compile (a test support file) compiles alone.
    set(seen "")
    set(shared "")
    foreach(target IN LISTS targets)
      get_target_property(unity ${target} UNITY_BUILD)
      if(unity)
        get_target_property(sources ${target} SOURCES)
        foreach(src IN LISTS sources)
          cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${dir})
          if(src IN_LIST seen)
            list(APPEND shared ${src})
          endif()
          list(APPEND seen ${src})
        endforeach()
      endif()
    endforeach()
    foreach(target IN LISTS targets)
      get_target_property(unity ${target} UNITY_BUILD)
      if(NOT unity)
        continue()
      endif()
      set_property(TARGET ${target} PROPERTY UNITY_BUILD_MODE GROUP)
      get_target_property(sources ${target} SOURCES)
      set(batches 0)
      foreach(src IN LISTS sources)
        if(NOT src MATCHES "[.]cpp$")
          continue()
        endif()
        cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${dir})
        file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
        set(entries "${entries_${rel}}")
        if("*" IN_LIST entries OR src IN_LIST shared)
          continue()
        endif()
        set(names "")
        foreach(entry IN LISTS entries)
          string(REGEX REPLACE "@[0-9]+$" "" name "${entry}")
          list(APPEND names "${name}")
        endforeach()
        set(chosen ${batches})
        set(i 0)
        while(i LESS batches)
          if(size_${i} LESS QB_UNITY_BATCH_SIZE)
            set(free TRUE)
            foreach(entry name IN ZIP_LISTS entries names)
              if(name IN_LIST names_${i} AND NOT entry IN_LIST entries_${i})
                set(free FALSE)
                break()
              endif()
            endforeach()
            if(free)
              set(chosen ${i})
              break()
            endif()
          endif()
          math(EXPR i "${i} + 1")
        endwhile()
        if(chosen EQUAL batches)
          math(EXPR batches "${batches} + 1")
          set(size_${chosen} 0)
          set(names_${chosen} "")
          set(entries_${chosen} "")
        endif()
        math(EXPR size_${chosen} "${size_${chosen}} + 1")
        list(APPEND names_${chosen} ${names})
        list(APPEND entries_${chosen} ${entries})
        set_property(SOURCE ${src} DIRECTORY ${dir} PROPERTY UNITY_GROUP "batch${chosen}")
      endforeach()
    endforeach()
  endforeach()
endfunction()

# CTest runs a test program as QB_TEST_SHARDS processes, each running every
# Nth test of it (GoogleTest's sharding). Under the sanitizers starting a test
# program costs more than most single tests, so one process per test spent
# about half of the test time in program starts. A failing shard prints its
# whole output; run the program with --gtest_filter=Suite.Name to see one test.
# The programs of QB_TEST_PER_PROCESS keep one CTest test, and so one process,
# per GoogleTest test: their tests leave module state behind that a later test
# of the same process trips over (the program's tests start its modules as a
# whole; some of the base tests leave failing allocators and file layers in).
# Under ThreadSanitizer every program keeps a process per test too, named
# "program:Suite.Test", and ./test.sh --tsan picks the tests of
# scripts/tsan-tests.txt by program and name.
set(QB_TEST_SHARDS 8 CACHE STRING "Processes CTest runs a test program as")
# ./test.sh gives CTest QB_CORE_SLOTS slots a core. A test that keeps its core
# busy takes them all; a test labelled "program" takes one: it mostly waits
# while the program it started works through its clocks and questions (a
# third of its wall time is processor time under the sanitizers), so three
# of them share a core and two cores are never idle behind one such test.
set(QB_CORE_SLOTS 3)
set(QB_TEST_PER_PROCESS base_tests app_tests)
# GCC builds the vector kernels in processor variants (AVX2, x86-64-v4) that
# clang's sanitizer tree has not, so the tests of the kernels and of the
# sample conversions and the noise spectrum built on them run in the optimised
# tree as well (label "optimised").
set(QB_OPTIMISED_TESTS numerics_tests tree_tests y5test_tests)
# LABELS names the CTest labels of the program's tests ("program": those that
# run the built program, which the optimised tree runs too).
function(qb_add_test_shards target)
  cmake_parse_arguments(QB "" "" "ENV;LABELS" ${ARGN})
  set(env ${QB_ENV})
  set(labels ${QB_LABELS})
  if(target IN_LIST QB_OPTIMISED_TESTS)
    list(APPEND labels optimised)
  endif()
  set(properties "")
  if(labels)
    list(APPEND properties LABELS "${labels}")
  endif()
  if(NOT "program" IN_LIST labels)
    list(APPEND properties PROCESSORS ${QB_CORE_SLOTS})
  endif()
  if(env)
    list(APPEND properties ENVIRONMENT "${env}")
  endif()
  if(QB_TSAN)
    # Named after their program, so that each line of scripts/tsan-tests.txt
    # picks tests of its own program only.
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST TEST_PREFIX "${target}:" PROPERTIES ${properties})
    return()
  endif()
  if(target IN_LIST QB_TEST_PER_PROCESS)
    if(properties)
      gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST PROPERTIES ${properties})
    else()
      gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST)
    endif()
    return()
  endif()
  math(EXPR last "${QB_TEST_SHARDS} - 1")
  foreach(shard RANGE ${last})
    set(test ${target}.${shard})
    add_test(NAME ${test} COMMAND ${target} --gtest_brief=1)
    set_tests_properties(${test} PROPERTIES ${properties})
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "GTEST_TOTAL_SHARDS=${QB_TEST_SHARDS}"
                 "GTEST_SHARD_INDEX=${shard}")
  endforeach()
endfunction()

# Under ThreadSanitizer a test program the list scripts/tsan-tests.txt names
# is built from the test sources that hold a test one of its patterns picks
# (CTest runs them all with every pattern), and the sources that hold no test
# (fixtures and helpers): the other tests are never run there. A program the
# list does not name gets no tests at all in that tree.
if(QB_TSAN)
  file(STRINGS ${CMAKE_SOURCE_DIR}/scripts/tsan-tests.txt QB_TSAN_LINES REGEX "^[a-z0-9]+_tests[ \t]")
endif()
function(qb_tsan_sources target out)
  set(listed FALSE)
  set(patterns "")
  foreach(line IN LISTS QB_TSAN_LINES)
    if(line MATCHES "^([a-z0-9]+_tests)[ \t]+([^ \t]+)")
      list(APPEND patterns "${CMAKE_MATCH_2}")
      if(CMAKE_MATCH_1 STREQUAL target)
        set(listed TRUE)
      endif()
    endif()
  endforeach()
  list(JOIN patterns "|" pattern)
  set(kept "")
  if(listed)
    foreach(src IN LISTS ARGN)
      file(STRINGS ${src} defs REGEX "^(TEST|TEST_F|TEST_P|INSTANTIATE_TEST_SUITE_P)\\(")
      set(keep TRUE)
      set(whole FALSE)
      set(names "")
      set(prefixes "")
      foreach(def IN LISTS defs)
        if(def MATCHES "^INSTANTIATE_TEST_SUITE_P\\( *([A-Za-z0-9_]+)")
          list(APPEND prefixes "${CMAKE_MATCH_1}/")
        elseif(def MATCHES "^TEST[_FP]*\\( *([A-Za-z0-9_]+) *, *([A-Za-z0-9_]+)")
          list(APPEND names "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}")
        else()
          # A test whose name is on the next line: kept unread.
          set(whole TRUE)
        endif()
      endforeach()
      if(names AND NOT whole)
        set(keep FALSE)
      endif()
      foreach(test IN LISTS names)
        foreach(prefix IN ITEMS "" ${prefixes})
          if("${prefix}${test}" MATCHES "${pattern}")
            set(keep TRUE)
          endif()
        endforeach()
      endforeach()
      if(keep)
        list(APPEND kept ${src})
      endif()
    endforeach()
  endif()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

function(qb_module name)
  cmake_parse_arguments(QB "" "" "DEPS;LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${name}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_library(qb_${name} STATIC ${sources})
  target_include_directories(qb_${name} PUBLIC ${CMAKE_SOURCE_DIR})
  set(deps "")
  foreach(d IN LISTS QB_DEPS)
    if(TARGET qb_${d})
      list(APPEND deps qb_${d})
    endif()
  endforeach()
  target_link_libraries(qb_${name} PUBLIC ${deps} ${QB_LIBS})
  if(EXISTS ${CMAKE_SOURCE_DIR}/${name}/Module.cmake)
    include(${CMAKE_SOURCE_DIR}/${name}/Module.cmake)
  endif()

  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${name}/tests/*.cpp)
  if(QB_TSAN)
    qb_tsan_sources(${name}_tests tests ${tests})
  endif()
  if(tests)
    add_executable(${name}_tests ${tests})
    qb_test_options(${name}_tests)
    target_link_libraries(${name}_tests PRIVATE qb_${name} GTest::gtest GTest::gtest_main)
    target_compile_definitions(${name}_tests PRIVATE QB_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    qb_add_test_shards(${name}_tests ENV "QB_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  endif()
endfunction()
