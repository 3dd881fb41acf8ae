# The documents and examples that ship beside README.md and CHANGELOG.md, in
# the layout of the source tree, so that the links between them hold in an
# install folder as they do in the checkout (a test follows every link of
# every installed page). One list for cmake --install and the MSI packages.
set(COMOBJS_DOCUMENTS docs/catalogue-format.md docs/objects.md tools/README.md)
set(COMOBJS_EXAMPLE_FOLDERS examples/catalogue examples/scripts examples/cpp examples/c examples/objects)

# comobjs_document_files(OUT): every shipped file of the list, relative to the source tree.
function(comobjs_document_files out)
  set(files ${COMOBJS_DOCUMENTS})
  foreach(folder IN LISTS COMOBJS_EXAMPLE_FOLDERS)
    file(GLOB_RECURSE found RELATIVE ${CMAKE_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*)
    list(APPEND files ${found})
  endforeach()
  list(SORT files)
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# comobjs_install_documents(DESTINATION): install rules for them.
function(comobjs_install_documents destination)
  comobjs_document_files(files)
  foreach(file IN LISTS files)
    get_filename_component(dir ${file} DIRECTORY)
    install(FILES ${CMAKE_SOURCE_DIR}/${file} DESTINATION ${destination}/${dir})
  endforeach()
endfunction()
