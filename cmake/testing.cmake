# GoogleTest itself (built from source for Windows) need not be fast, only
# quick to build.
foreach(gtest_target gtest gtest_main gmock gmock_main)
  if(TARGET ${gtest_target})
    target_compile_options(${gtest_target} PRIVATE -O0 -g0)
  endif()
endforeach()

# One precompiled header for every test program: GoogleTest, GoogleMock and
# the platform's API are parsed once per build instead of once per test.
# Built like the tests (a program, unoptimised), as a precompiled header
# must be: a library's position-independent code would not match.
if(COMOBJS_TESTS)
  add_executable(comobjs_test_pch EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/test_pch.cpp)
  if(COMOBJS_WINDOWS)
    target_link_libraries(comobjs_test_pch PRIVATE gtest gmock)
  else()
    target_link_libraries(comobjs_test_pch PRIVATE GTest::gtest GTest::gmock)
  endif()
  target_compile_options(comobjs_test_pch PRIVATE -O0)
  target_precompile_headers(comobjs_test_pch PRIVATE
    <gtest/gtest.h> <gmock/gmock.h> <string> <vector> ${CMAKE_SOURCE_DIR}/platform/windows_api.h)
endif()

# comobjs_add_test(NAME SOURCES a.cpp ... [LIBS lib ...] [WIN32_ONLY] [NATIVE_ONLY] [LABELS l ...])
# One GoogleTest binary. Natively ctest lists and runs each case on its own
# (NAME.Suite.Case), the cases of one binary one after another because they
# share its registry file and "Windows folder". On Windows the binary is one
# ctest test run under Wine through CMAKE_CROSSCOMPILING_EMULATOR, because
# every Wine process start costs most of a second. Every test carries the
# label of its kind (unit natively, wine under Wine) besides LABELS; change
# its environment or add labels with comobjs_test_properties, not
# set_tests_properties (natively there is no test of that name).
include(GoogleTest)
function(comobjs_add_test name)
  cmake_parse_arguments(T "WIN32_ONLY;NATIVE_ONLY" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(T_WIN32_ONLY AND NOT COMOBJS_WINDOWS)
    return()
  endif()
  if(T_NATIVE_ONLY AND COMOBJS_WINDOWS)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  # The test's own code is built unoptimised: it compiles in half the time,
  # and what it checks (the libraries) keeps the build type's optimisation.
  target_compile_options(${name} PRIVATE -O0)
  target_precompile_headers(${name} REUSE_FROM comobjs_test_pch)
  if(COMOBJS_WINDOWS)
    target_link_libraries(${name} PRIVATE ${T_LIBS} gtest_main gmock)
    set(labels wine ${T_LABELS})
    add_test(NAME ${name} COMMAND ${name})
    # Under Wine a crashing process that has started a thread can end with
    # exit code 0, so the verdict comes from GoogleTest's own summary.
    set_tests_properties(${name} PROPERTIES
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} TIMEOUT 300
      LABELS "${labels}"
      PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] [0-9]+ test"
      FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]")
    return()
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
  # Each binary gets a registry and a "Windows folder" of its own.
  set(labels unit ${T_LABELS})
  set_target_properties(${name} PROPERTIES
    COMOBJS_TEST_LABELS "${labels}"
    COMOBJS_TEST_ENVIRONMENT
      "COMOBJS_REGISTRY=${CMAKE_CURRENT_BINARY_DIR}/${name}.registry.txt;COMOBJS_WINDOWS_DIR=${CMAKE_CURRENT_BINARY_DIR}/${name}.windows"
    COMOBJS_TEST_RESOURCE_LOCK ${name})
  # Cases are listed when ctest runs, from the binary it finds (so a rebuilt
  # binary is listed again without configuring). The variable
  # ${name}_CASES holds their names in ctest. A name with a bracket is left
  # out of that list, and a parameter's printed value may hold one, so the
  # names carry the parameter's index.
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
    TEST_LIST ${name}_CASES
    NO_PRETTY_VALUES
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300)
  # gtest_discover_tests writes its PROPERTIES into a list of its own, which
  # cuts list values (two labels, two variables) to their first item. The
  # list-valued ones are set by a file that ctest reads after the cases, from
  # the target's properties as they stand once the whole tree is configured.
  set(properties_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_case_properties.cmake")
  file(GENERATE OUTPUT "${properties_file}" CONTENT
"if(${name}_CASES)
  set_tests_properties(\${${name}_CASES} PROPERTIES
    LABELS [==[$<TARGET_PROPERTY:${name},COMOBJS_TEST_LABELS>]==]
    ENVIRONMENT [==[$<TARGET_PROPERTY:${name},COMOBJS_TEST_ENVIRONMENT>]==]
    RESOURCE_LOCK [==[$<TARGET_PROPERTY:${name},COMOBJS_TEST_RESOURCE_LOCK>]==])
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${properties_file}")
endfunction()

# comobjs_test_properties(NAME [ENVIRONMENT "A=1;B=2"] [LABELS l ...] [RESOURCE_LOCK r ...])
# For a test of comobjs_add_test: replaces its environment, adds labels and
# resource locks; on Windows for its one test, natively for every case.
# Nothing for a binary this target does not build.
function(comobjs_test_properties name)
  cmake_parse_arguments(P "" "ENVIRONMENT" "LABELS;RESOURCE_LOCK" ${ARGN})
  if(NOT TARGET ${name})
    return()
  endif()
  # The one Windows test, or the target whose properties every case gets.
  if(COMOBJS_WINDOWS)
    set(holder TEST ${name})
    set(prefix "")
  else()
    set(holder TARGET ${name})
    set(prefix COMOBJS_TEST_)
  endif()
  if(DEFINED P_ENVIRONMENT)
    set_property(${holder} PROPERTY ${prefix}ENVIRONMENT "${P_ENVIRONMENT}")
  endif()
  set_property(${holder} APPEND PROPERTY ${prefix}LABELS ${P_LABELS})
  set_property(${holder} APPEND PROPERTY ${prefix}RESOURCE_LOCK ${P_RESOURCE_LOCK})
endfunction()

# comobjs_test_labels(NAME kind ...)
# The kinds of a test that is not a GoogleTest binary (script, tool); in the
# Windows build it also carries wine.
function(comobjs_test_labels name)
  set(labels ${ARGN})
  if(COMOBJS_WINDOWS)
    list(PREPEND labels wine)
  endif()
  set_property(TEST ${name} APPEND PROPERTY LABELS ${labels})
endfunction()

# The built module as a test binary passes it to LoadLibrary: Wine reaches
# the build tree through drive Z:.
if(COMOBJS_WINDOWS)
  set(COMOBJS_MODULE_FILE ${CMAKE_BINARY_DIR}/module/comobjs.dll)
  string(REPLACE "/" "\\\\" _win_path "${COMOBJS_MODULE_FILE}")
  set(COMOBJS_MODULE_LOAD_PATH "Z:${_win_path}")
else()
  set(COMOBJS_MODULE_FILE ${CMAKE_BINARY_DIR}/module/libcomobjs.so)
  set(COMOBJS_MODULE_LOAD_PATH "${COMOBJS_MODULE_FILE}")
endif()

# Marks a test binary as one that loads the module.
function(comobjs_uses_module target)
  if(TARGET ${target})
    target_compile_definitions(${target} PRIVATE "COMOBJS_MODULE_PATH=\"${COMOBJS_MODULE_LOAD_PATH}\"")
    add_dependencies(${target} comobjs)
  endif()
endfunction()

# Tests that run Wine programs themselves (script hosts, regsvr32) say which
# of the project's prefixes they use: the 64-bit build's tests run in the
# 64-bit prefix, through the 64-bit loader.
if(COMOBJS_WINDOWS AND CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(COMOBJS_WINE_ARCH win64)
else()
  set(COMOBJS_WINE_ARCH win32)
endif()
function(comobjs_wine_test name)
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "COMOBJS_WINE_ARCH=${COMOBJS_WINE_ARCH}")
endfunction()
