# Installs the build into a fresh folder, checks what landed there, then
# builds examples/cpp against that folder alone and runs it on the example
# catalogue, with the C client and (Linux) the C++ examples of docs/objects.md;
# every relative link of the installed documents must resolve inside the folder.
# Usage: cmake -DBUILD_DIR= -DWORK= -DSOURCE_DIR= -DTOOLCHAIN= -DWINDOWS= -DGENERATOR=
#              -DEMULATOR= -DVERSION= -DPYTHON= -P install_and_build_client.cmake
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
  set(expected bin/comobjs.dll bin/comobjs.tlb bin/comobjs-catalogue.exe bin/comobjs-catalogues.dll
      lib/libcomobjs.dll.a include/comobjs/comobjs_h.h include/comobjs/comobjs_i.c include/comobjs/comobjs.idl)
  set(module ${prefix}/bin/comobjs.dll)
else()
  set(expected lib/libcomobjs.so lib/libcomplat.so bin/comobjs-catalogue bin/comobjs-register
      include/comobjs/comobjs_h.h include/comobjs/comobjs_i.cpp include/comobjs/comobjs_i.c
      include/comobjs/comobjs_c.h include/comobjs/comobjs_c_base.h)
  set(module ${prefix}/lib/libcomobjs.so)
endif()
list(APPEND expected lib/cmake/comobjs/comobjsConfig.cmake lib/cmake/comobjs/comobjsConfigVersion.cmake
     share/doc/comobjs/README.md share/doc/comobjs/CHANGELOG.md share/doc/comobjs/tools/README.md
     share/doc/comobjs/docs/objects.md share/doc/comobjs/docs/catalogue-format.md
     share/doc/comobjs/examples/objects/run_strings.vbs share/doc/comobjs/examples/c/client.c
     share/comobjs/comobjs-client.manifest)
foreach(file IN LISTS expected)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

# The manifest names every class of the registration table by its ProgID, and
# on Windows the companion's class too (the proxy/stub factory, a class of a
# Windows manifest without a ProgID, is not counted).
file(STRINGS ${SOURCE_DIR}/resources/class_registrations.inc table_classes REGEX "^COMOBJS_CLASS\\(")
list(LENGTH table_classes manifest_classes)
if(WINDOWS)
  file(STRINGS ${SOURCE_DIR}/companion/registration.inc companion_classes REGEX "^COMPANION_CLASS\\(")
  list(LENGTH companion_classes companion_count)
  math(EXPR manifest_classes "${manifest_classes} + ${companion_count}")
endif()
file(STRINGS ${prefix}/share/comobjs/comobjs-client.manifest classes REGEX "<comClass [^>]*progid=")
list(LENGTH classes count)
if(NOT count EQUAL manifest_classes)
  message(FATAL_ERROR "the manifest names ${count} classes, not ${manifest_classes}")
endif()

# Every relative link of every installed page leads to an installed file.
run(${PYTHON} ${SOURCE_DIR}/tests/install/check_links.py ${prefix}/share/doc/comobjs 10)
message("${out}")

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

# The C client, from the same package (the header compiled as C).
if(WINDOWS)
  run(${EMULATOR} ${WORK}/build/example_c_client.exe ${catalogue} ${module})
else()
  run(${WORK}/build/example_c_client ${catalogue} ${module})
endif()
foreach(line "collection Scanner tools: 4 entries" "IDFind\\(8\\): 8  Scan photo" "IDFind\\(999\\): no such entry \\(0x80004005\\)")
  if(NOT out MATCHES "${line}")
    message(FATAL_ERROR "the C client's output lacks \"${line}\":\n${out}")
  endif()
endforeach()
message("${out}")

# Linux: the C client again, from a project that enables only C (the
# package's GUID definitions for C, not those for C++).
if(NOT WINDOWS)
  run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples/c -B ${WORK}/build-c -G ${GENERATOR} -DCMAKE_BUILD_TYPE=Release
      -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF)
  run(${CMAKE_COMMAND} --build ${WORK}/build-c)
  run(${WORK}/build-c/example_c_client ${catalogue} ${module})
  if(NOT out MATCHES "collection Scanner tools: 4 entries")
    message(FATAL_ERROR "the C-only client's output lacks its collection:\n${out}")
  endif()
endif()

# Linux: the C++ examples of docs/objects.md, the installed module registered
# with the installed registration command. (Windows: the MSI test runs them.)
if(NOT WINDOWS)
  run(bash ${SOURCE_DIR}/tests/clients/run_object_examples.sh ${prefix}/bin/comobjs-register ${module} ${catalogue}
      ${WORK}/build)
  message("${out}")
endif()
