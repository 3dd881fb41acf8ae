# comobjs_add_test(NAME SOURCES a.cpp ... [LIBS lib ...] [WIN32_ONLY] [NATIVE_ONLY] [LABELS l ...])
# One GoogleTest binary, registered as one ctest test. On Windows ctest runs it
# under Wine through CMAKE_CROSSCOMPILING_EMULATOR.
function(comobjs_add_test name)
  cmake_parse_arguments(T "WIN32_ONLY;NATIVE_ONLY" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(T_WIN32_ONLY AND NOT COMOBJS_WINDOWS)
    return()
  endif()
  if(T_NATIVE_ONLY AND COMOBJS_WINDOWS)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  if(COMOBJS_WINDOWS)
    target_link_libraries(${name} PRIVATE ${T_LIBS} gtest_main gmock)
  else()
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} TIMEOUT 300)
  if(COMOBJS_WINDOWS)
    # Under Wine a crashing process that has started a thread can end with
    # exit code 0, so the verdict comes from GoogleTest's own summary.
    set_tests_properties(${name} PROPERTIES
      PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] [0-9]+ test"
      FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]")
  endif()
  if(NOT COMOBJS_WINDOWS)
    # Each binary gets a registry and a "Windows folder" of its own.
    set_tests_properties(${name} PROPERTIES ENVIRONMENT
      "COMOBJS_REGISTRY=${CMAKE_CURRENT_BINARY_DIR}/${name}.registry.txt;COMOBJS_WINDOWS_DIR=${CMAKE_CURRENT_BINARY_DIR}/${name}.windows")
  endif()
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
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
