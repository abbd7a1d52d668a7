# Warnings and sanitizers shared by every target of the project.
add_library(pc_options INTERFACE)
target_compile_options(pc_options INTERFACE
  -Wall -Wextra -Wpedantic -Wno-unused-parameter -Wno-missing-field-initializers)
# The test build (CI's) turns every warning of our own targets into an error.
# Optimised GCC 12 reports overflows and overlaps inside inlined std::string
# copies that cannot happen (GCC bugs 105329 and 105651); those stay warnings.
if(PC_BUILD_TESTS)
  set(pc_gcc12_optimised
    "$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>,$<NOT:$<CONFIG:Debug>>>")
  target_compile_options(pc_options INTERFACE -Werror
    "$<${pc_gcc12_optimised}:-Wno-error=array-bounds;-Wno-error=stringop-overflow;-Wno-error=restrict>")
endif()

# Leak checker settings for the test programs: the suppressions of leaks in
# system libraries that are not ours.
set(PC_LSAN_OPTIONS "suppressions=${PROJECT_SOURCE_DIR}/scripts/lsan.supp:print_suppressions=0")

if(PC_SANITIZE)
  set(PC_SANITIZER_FLAGS -fsanitize=address,undefined,leak -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(${PC_SANITIZER_FLAGS})
  add_link_options(${PC_SANITIZER_FLAGS})
  # Line tables only: the sanitizers' stacks keep function, file and line,
  # while writing and linking full debug information of every instantiated
  # template was a third of a heavy source's compile time and most of its
  # system time. ON gives back variables and types for a debugger.
  option(PC_SANITIZE_FULL_DEBUG_INFO "Full debug information in the sanitizer build" OFF)
  if(NOT PC_SANITIZE_FULL_DEBUG_INFO)
    add_compile_options($<$<CONFIG:Debug>:-g1>)
  endif()
endif()

# The linker. Every test program links the sanitizer runtimes and most of the
# tree into an executable of about 80 MB, most of it debug sections and the
# sanitizers' check data; GNU ld spends over a CPU-minute on each, lld a few
# seconds. lld is a Debian package of scripts/setup.sh; without it the
# compiler's default linker is used.
set(PC_LINKER "lld" CACHE STRING "Linker for -fuse-ld= (lld, gold, bfd; empty: the compiler's default)")
if(PC_LINKER)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=${PC_LINKER}" PC_HAVE_LINKER_${PC_LINKER})
  if(PC_HAVE_LINKER_${PC_LINKER})
    add_link_options(-fuse-ld=${PC_LINKER})
  else()
    message(STATUS "Linker ${PC_LINKER} not found: using the compiler's default")
  endif()
endif()

# Programs are linked position-dependent and keep the static libraries'
# symbols out of their dynamic symbol table: nothing loads our programs'
# symbols at run time, and a sanitizer test program otherwise carries
# millions of load-time relocations and a few hundred thousand exported
# template symbols. Each link is a third faster and smaller, and each start
# of a test program or of the app (many per end-to-end test) half as slow.
# A program that opens modules (PC_LAZY_BACKENDS) exports instead just the
# symbols its modules use, through a dynamic list of its own.
set(CMAKE_EXE_LINKER_FLAGS "${CMAKE_EXE_LINKER_FLAGS} -no-pie")
add_link_options("$<$<AND:$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>,$<NOT:$<BOOL:$<TARGET_PROPERTY:PC_LAZY_BACKENDS>>>>:LINKER:--exclude-libs,ALL>")

# Heavy headers every layer uses. They are compiled once for all libraries
# and once for all test programs (with GoogleTest added), not once per
# target: each precompiled header costs as much as several sources. Every
# target then needs the same code-generation flags, so -pthread sits in the
# shared options. The fuzz build adds its instrumentation per library, which
# clang checks against the header, so it keeps one header per target.
set(PC_PCH_HEADERS
  <nlohmann/json.hpp> <string> <string_view> <vector> <memory> <functional>
  <optional> <map> <unordered_map> <mutex> <any> <variant>)
# -pthread on every compile, not only where a package asks for it: the
# shared headers are valid only where _REENTRANT is set the same way.
target_compile_options(pc_options INTERFACE -pthread)
target_link_libraries(pc_options INTERFACE Threads::Threads)
if(PC_BUILD_FUZZ)
  set(PC_SHARED_PCH OFF)
else()
  set(PC_SHARED_PCH ON)
endif()
if(PC_SHARED_PCH)
  file(WRITE ${CMAKE_BINARY_DIR}/pc_pch_empty.cpp "// carries the shared precompiled header\n")
  add_library(pc_pch_lib STATIC ${CMAKE_BINARY_DIR}/pc_pch_empty.cpp)
  target_link_libraries(pc_pch_lib PRIVATE pc_options nlohmann_json::nlohmann_json)
  target_precompile_headers(pc_pch_lib PRIVATE ${PC_PCH_HEADERS})
endif()

# The test programs' own sources skip one sanitizer check: UndefinedBehavior-
# Sanitizer's dynamic-type check (vptr) instruments every member access and
# call through a pointer to a polymorphic class, and a test source, which
# instantiates the product's headers over again for its fixtures, spent a
# third of its compile time on it. The product's sources keep every check, so
# a wrong downcast in the app is still caught when a test drives it; address,
# leak and the other undefined-behaviour checks stay on in the tests too.
function(pc_test_code_options name)
  if(PC_SANITIZE)
    target_compile_options(${name} PRIVATE -fno-sanitize=vptr)
  endif()
endfunction()

# pc_use_pch(<target> [TEST]): the shared precompiled header of the
# libraries, or of the test programs with TEST.
function(pc_use_pch name)
  cmake_parse_arguments(P "TEST" "" "" ${ARGN})
  if(P_TEST)
    pc_test_code_options(${name})
    if(PC_SHARED_PCH)
      if(NOT TARGET pc_pch_test)
        file(WRITE ${CMAKE_BINARY_DIR}/pc_pch_test_empty.cpp
          "// carries the tests' shared precompiled header\n")
        add_library(pc_pch_test STATIC ${CMAKE_BINARY_DIR}/pc_pch_test_empty.cpp)
        target_link_libraries(pc_pch_test PRIVATE pc_options nlohmann_json::nlohmann_json
          GTest::gtest GTest::gmock)
        target_precompile_headers(pc_pch_test PRIVATE ${PC_PCH_HEADERS} <gtest/gtest.h>)
        pc_test_code_options(pc_pch_test)
      endif()
      target_precompile_headers(${name} REUSE_FROM pc_pch_test)
    else()
      target_precompile_headers(${name} PRIVATE ${PC_PCH_HEADERS} <gtest/gtest.h>)
    endif()
  elseif(PC_SHARED_PCH)
    target_precompile_headers(${name} REUSE_FROM pc_pch_lib)
  else()
    target_precompile_headers(${name} PRIVATE ${PC_PCH_HEADERS})
  endif()
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/ClassTable.cmake)

# pc_module(<target> SOURCES ... DEPS ...): a static library of the tree,
# includes rooted at the folder of the CMakeLists that calls it. Its class
# table covers the sources and the headers of their folders (or of
# HEADER_DIRS, below them too with RECURSE).
function(pc_module name)
  cmake_parse_arguments(M "RECURSE" "INCLUDE_ROOT" "SOURCES;DEPS;HEADER_DIRS" ${ARGN})
  if(NOT M_SOURCES)
    # A library whose folder has no sources yet still exists for its users.
    set(M_SOURCES ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${M_SOURCES} "// no sources yet\n")
  endif()
  add_library(${name} STATIC ${M_SOURCES})
  if(NOT M_INCLUDE_ROOT)
    set(M_INCLUDE_ROOT ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  target_include_directories(${name} PUBLIC ${M_INCLUDE_ROOT})
  target_link_libraries(${name} PUBLIC pc_options ${M_DEPS})
  pc_use_pch(${name})

  set(header_dirs ${M_HEADER_DIRS})
  if(NOT header_dirs)
    foreach(s ${M_SOURCES})
      get_filename_component(abs ${s} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
      get_filename_component(d ${abs} DIRECTORY)
      list(APPEND header_dirs ${d})
    endforeach()
    list(REMOVE_DUPLICATES header_dirs)
  endif()
  set(recurse)
  if(M_RECURSE)
    set(recurse RECURSE)
  endif()
  pc_class_table_files(table_files ${recurse} DIRS ${header_dirs} SOURCES ${M_SOURCES})
  pc_add_class_table(${name} ${M_INCLUDE_ROOT} ${table_files})
endfunction()

# pc_unity(<target> [SKIP <sources>...]): compile the target's sources in
# batches (unity build) to cut the cost of the sanitizer-instrumented headers
# each source repeats. Sources whose file-local names clash with another
# source of the same target are listed under SKIP and compiled on their own.
# Must be called from the directory that made the target.
# The batch files include their sources by paths relative to themselves
# (CMake's own unity files use absolute ones), so a clone in another folder
# produces the same batch files and the compiler cache hits.
function(pc_unity name)
  cmake_parse_arguments(U "" "" "SKIP" ${ARGN})
  if(NOT PC_UNITY_BUILD OR NOT TARGET ${name})
    return()
  endif()
  set(skip)
  foreach(s ${U_SKIP})
    get_filename_component(s ${s} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND skip ${s})
  endforeach()
  get_target_property(srcs ${name} SOURCES)
  # Sources are ordered by their path inside the source tree, and generated
  # ones (in the build folder) after them, so every build folder, inside the
  # clone or beside it, makes the same batches.
  set(keyed)
  foreach(s ${srcs})
    get_filename_component(s ${s} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(s MATCHES "\\.cpp$" AND NOT s IN_LIST skip)
      cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${s}" NORMALIZE generated)
      if(generated)
        file(RELATIVE_PATH key ${PROJECT_BINARY_DIR} ${s})
        set(key "~${key}")
      else()
        file(RELATIVE_PATH key ${PROJECT_SOURCE_DIR} ${s})
      endif()
      list(APPEND keyed "${key}|${s}")
    endif()
  endforeach()
  list(LENGTH keyed count)
  if(count LESS 2)
    return()
  endif()
  list(SORT keyed)
  set(batchable)
  foreach(k ${keyed})
    string(REGEX REPLACE "^[^|]*\\|" "" s "${k}")
    list(APPEND batchable ${s})
  endforeach()
  get_target_property(size ${name} PC_UNITY_BATCH_SIZE)
  if(NOT size)
    set(size ${PC_UNITY_BATCH_SIZE})
  endif()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/unity/${name})
  set(batch 0)
  set(n 0)
  set(content "")
  set(batches)
  foreach(s ${batchable})
    file(RELATIVE_PATH rel ${dir} ${s})
    string(APPEND content "#include \"${rel}\"\n")
    set_source_files_properties(${s} PROPERTIES HEADER_FILE_ONLY ON)
    math(EXPR n "${n} + 1")
    if(n EQUAL size)
      file(CONFIGURE OUTPUT ${dir}/batch_${batch}.cpp CONTENT "${content}")
      list(APPEND batches ${dir}/batch_${batch}.cpp)
      math(EXPR batch "${batch} + 1")
      set(n 0)
      set(content "")
    endif()
  endforeach()
  if(n GREATER 0)
    file(CONFIGURE OUTPUT ${dir}/batch_${batch}.cpp CONTENT "${content}")
    list(APPEND batches ${dir}/batch_${batch}.cpp)
  endif()
  target_sources(${name} PRIVATE ${batches})
  # In a batch every source but the batch file counts as a header, so GCC
  # would warn about each class with a member of a file-local type.
  set_source_files_properties(${batches} PROPERTIES COMPILE_OPTIONS
    $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

# Every test program runs under a watcher that prints a hung program's
# threads before killing it (scripts/watch-test.sh).
set(PC_WATCH_TEST bash ${PROJECT_SOURCE_DIR}/scripts/watch-test.sh)

# pc_test(<target> SOURCES ... DEPS ...): one test executable, run by ctest
# as one test. Every case builds its own process state through the harness's
# runtime, so cases need no process each; under the sanitizers a process per
# case cost about fifteen times the CPU of the cases themselves.
function(pc_test name)
  cmake_parse_arguments(T "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE pc_options ${T_DEPS} GTest::gtest GTest::gmock)
  pc_use_pch(${name} TEST)
  set_property(TARGET ${name} PROPERTY PC_UNITY_BATCH_SIZE ${PC_UNITY_TEST_BATCH_SIZE})
  # Tests run in the top build folder: that is where the compiler ran, so
  # source paths in __FILE__, which the compiler cache makes relative, resolve
  # from there. The leak checker's suppressions travel with each test, so
  # ctest alone (not only scripts/test.sh) runs the programs with them.
  add_test(NAME ${name} COMMAND ${PC_WATCH_TEST} $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    TIMEOUT 600
    ENVIRONMENT "LSAN_OPTIONS=${PC_LSAN_OPTIONS}")
endfunction()

# pc_glob_module(<target> [RECURSE] DIRS <folders relative to the calling
#                CMakeLists> DEPS ...): a library of every .cpp directly in the
#                folders (or anywhere below them with RECURSE).
function(pc_glob_module name)
  cmake_parse_arguments(G "RECURSE" "INCLUDE_ROOT" "DIRS;DEPS" ${ARGN})
  set(mode GLOB)
  if(G_RECURSE)
    set(mode GLOB_RECURSE)
  endif()
  set(srcs)
  foreach(d ${G_DIRS})
    file(${mode} found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp)
    list(APPEND srcs ${found})
  endforeach()
  # A folder whose first sources are still being written yields no target yet.
  if(NOT srcs)
    return()
  endif()
  set(header_dirs)
  foreach(d ${G_DIRS})
    list(APPEND header_dirs ${CMAKE_CURRENT_SOURCE_DIR}/${d})
  endforeach()
  set(recurse)
  if(G_RECURSE)
    set(recurse RECURSE)
  endif()
  pc_module(${name} ${recurse} SOURCES ${srcs} DEPS ${G_DEPS} INCLUDE_ROOT ${G_INCLUDE_ROOT}
    HEADER_DIRS ${header_dirs})
endfunction()

# pc_glob_test(<target> [RECURSE] DIRS <folders under tests/> DEPS ...): one
# test executable of every .cpp in the folders, when there is any.
function(pc_glob_test name)
  cmake_parse_arguments(G "RECURSE" "" "DIRS;DEPS" ${ARGN})
  set(mode GLOB)
  if(G_RECURSE)
    set(mode GLOB_RECURSE)
  endif()
  set(srcs)
  foreach(d ${G_DIRS})
    file(${mode} found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${d}/*.cpp)
    list(APPEND srcs ${found})
  endforeach()
  if(srcs)
    pc_test(${name} SOURCES ${srcs} DEPS ${G_DEPS} pf_testing GTest::gtest_main)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  endif()
endfunction()
