# cmake -DROOT=<source dir> -P check_layers.cmake
cmake_minimum_required(VERSION 3.21)
# The include direction of the layers: each folder may include itself and the
# folders listed for it, never a layer above. Fails with the offending lines.
set(allowed_platform  platform)
set(allowed_kit       platform)
set(allowed_contract  platform kit)
set(allowed_resources platform)
set(allowed_support   platform kit contract resources)
set(allowed_objects   platform kit contract resources support)
set(allowed_runstrings platform kit contract resources support)
set(allowed_module    platform kit contract resources support objects runstrings)
# The tool links the module's own text rules (runstrings/text_values.h and the
# value codecs of support/) instead of keeping a copy of them.
set(allowed_tools     platform kit contract support runstrings)
# The script companion reaches the module only through COM and its contract.
set(allowed_companion platform kit contract)
set(layers platform kit contract resources support objects runstrings module tools companion)

set(problems "")
foreach(layer IN LISTS layers)
  file(GLOB_RECURSE files ${ROOT}/${layer}/*.h ${ROOT}/${layer}/*.cpp ${ROOT}/${layer}/*.inc)
  foreach(file IN LISTS files)
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[A-Za-z_]+/")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([A-Za-z_]+)/.*" "\\1" target "${line}")
      if(target STREQUAL layer OR NOT target IN_LIST layers)
        continue()
      endif()
      if(NOT target IN_LIST allowed_${layer})
        file(RELATIVE_PATH rel ${ROOT} ${file})
        string(APPEND problems "  ${rel}: ${line} (${layer}/ may include: ${allowed_${layer}})\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "includes against the layer order:\n${problems}")
endif()
message(STATUS "include direction holds for: ${layers}")
