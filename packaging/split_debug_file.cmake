# Splits FILE: its debug information to FILE.debug, then FILE stripped with a
# debug link to FILE.debug. Prints the sizes before and after.
# Usage: cmake -DOBJCOPY=<objcopy> -DFILE=<binary> -P split_debug_file.cmake
cmake_minimum_required(VERSION 3.21)
file(SIZE ${FILE} before)
foreach(step "--only-keep-debug;${FILE};${FILE}.debug" "--strip-debug;--strip-unneeded;${FILE}"
             "--add-gnu-debuglink=${FILE}.debug;${FILE}")
  execute_process(COMMAND ${OBJCOPY} ${step} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJCOPY} ${step} failed (${rc})")
  endif()
endforeach()
file(SIZE ${FILE} after)
file(SIZE ${FILE}.debug debug)
get_filename_component(name ${FILE} NAME)
message(STATUS "${name}: ${before} bytes as built, ${after} stripped, ${debug} in ${name}.debug")
