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
# The catalogue tool is a client of the module: it reaches the objects only
# through their interfaces, and links the module's own format rules instead
# of keeping a copy of them. Of the layers above the contract it may include
# only the headers of those rules (allowed_tools_files).
set(allowed_tools     platform kit contract resources support runstrings)
set(allowed_tools_files
  support/catalogue_format.h       # section names, SameAs, Count, the string list, failures
  support/value_codecs.h           # number and byte text forms
  support/narrow_text.h            # the module's narrow and wide conversions
  runstrings/text_values.h         # stored texts: line breaks, remarks, references
  runstrings/run_string_fields.h   # an entry's fields, keys and getters
  resources/string_ids.h)          # the string table's ids and texts
set(limited_tools support runstrings resources)
set(layers platform kit contract resources support objects runstrings module tools)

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
      file(RELATIVE_PATH rel ${ROOT} ${file})
      if(NOT target IN_LIST allowed_${layer})
        string(APPEND problems "  ${rel}: ${line} (${layer}/ may include: ${allowed_${layer}})\n")
      elseif(DEFINED limited_${layer} AND target IN_LIST limited_${layer})
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${line}")
        if(NOT header IN_LIST allowed_${layer}_files)
          string(APPEND problems "  ${rel}: ${line} (of ${target}/, ${layer}/ may include: ${allowed_${layer}_files})\n")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "includes against the layer order:\n${problems}")
endif()
message(STATUS "include direction holds for: ${layers}")
