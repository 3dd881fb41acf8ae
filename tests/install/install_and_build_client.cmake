# Installs the build into a fresh folder, checks what landed there, then
# builds examples/cpp against that folder alone and runs it on the example
# catalogue. Usage: cmake -DBUILD_DIR= -DWORK= -DSOURCE_DIR= -DTOOLCHAIN= -DWINDOWS= -DGENERATOR=
#                         -DEMULATOR= -DVERSION= -P install_and_build_client.cmake
cmake_minimum_required(VERSION 3.21)
set(prefix ${WORK}/prefix)
file(REMOVE_RECURSE ${WORK})
set(ENV{COMOBJS_REGISTRY} ${WORK}/registry.txt)
unset(ENV{COMOBJS_MODULE})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

if(WINDOWS)
  set(expected bin/comobjs.dll bin/comobjs.tlb bin/comobjs-catalogue.exe lib/libcomobjs.dll.a
      include/comobjs/comobjs_h.h include/comobjs/comobjs_i.c include/comobjs/comobjs.idl)
  set(module ${prefix}/bin/comobjs.dll)
else()
  set(expected lib/libcomobjs.so lib/libcomplat.so bin/comobjs-catalogue bin/comobjs-register
      include/comobjs/comobjs_h.h include/comobjs/comobjs_i.cpp)
  set(module ${prefix}/lib/libcomobjs.so)
endif()
list(APPEND expected lib/cmake/comobjs/comobjsConfig.cmake lib/cmake/comobjs/comobjsConfigVersion.cmake
     share/doc/comobjs/README.md share/doc/comobjs/CHANGELOG.md share/doc/comobjs/catalogue-tool.md
     share/comobjs/comobjs-client.manifest)
foreach(file IN LISTS expected)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

# The manifest names all six classes (the proxy/stub factory, the seventh
# class of a Windows manifest, has no ProgID).
file(STRINGS ${prefix}/share/comobjs/comobjs-client.manifest classes REGEX "<comClass [^>]*progid=")
list(LENGTH classes count)
if(NOT count EQUAL 6)
  message(FATAL_ERROR "the manifest names ${count} classes, not 6")
endif()

if(NOT WINDOWS)
  # The programs and the module run from the install folder: run paths
  # relative to themselves, and no path into the build tree.
  foreach(file bin/comobjs-catalogue bin/comobjs-register lib/libcomobjs.so lib/libcomplat.so)
    run(readelf -d ${prefix}/${file})
    if(out MATCHES "R(UN)?PATH[^\n]*\\[([^]]*)\\]")
      set(runpath "${CMAKE_MATCH_2}")
      if(NOT runpath MATCHES "^\\$ORIGIN")
        message(FATAL_ERROR "${file}: run path ${runpath} is not relative to the file")
      endif()
    endif()
    file(STRINGS ${prefix}/${file} build_paths REGEX "${BUILD_DIR}")
    if(build_paths)
      message(FATAL_ERROR "${file} names the build tree: ${build_paths}")
    endif()
  endforeach()
  # The version the tool reports is the project's.
  execute_process(COMMAND ${prefix}/bin/comobjs-catalogue --version RESULT_VARIABLE rc OUTPUT_VARIABLE out)
  if(rc EQUAL 0 AND NOT out MATCHES "${VERSION}")
    message(FATAL_ERROR "comobjs-catalogue --version does not say ${VERSION}: ${out}")
  endif()
  run(${prefix}/bin/comobjs-catalogue list ${SOURCE_DIR}/examples/catalogue/tools.ini)
  if(NOT out MATCHES "Scan photo")
    message(FATAL_ERROR "the installed tool did not list the example catalogue:\n${out}")
  endif()
endif()

# The example client, from the package alone.
set(configure ${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples/cpp -B ${WORK}/build -G ${GENERATOR}
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF)
if(TOOLCHAIN)
  list(APPEND configure -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
endif()
run(${configure})
if(NOT out MATCHES "comobjs ${VERSION} from ${prefix}/")
  message(FATAL_ERROR "the client did not find the installed package ${VERSION}:\n${out}")
endif()
run(${CMAKE_COMMAND} --build ${WORK}/build)

set(catalogue ${SOURCE_DIR}/examples/catalogue/tools.ini)
if(WINDOWS)
  foreach(var catalogue module)
    string(REPLACE "/" "\\" ${var} "Z:${${var}}")
  endforeach()
  run(${EMULATOR} ${WORK}/build/example_client.exe ${catalogue} ${module})
else()
  run(${WORK}/build/example_client ${catalogue} ${module})
endif()
foreach(line "collection Scanner tools: 4 entries" "IDFind\\(8\\): 8  Scan photo" "NameFind: 12  Copy settings"
             "IDFind\\(999\\): no such entry")
  if(NOT out MATCHES "${line}")
    message(FATAL_ERROR "the client's output lacks \"${line}\":\n${out}")
  endif()
endforeach()
message("${out}")
