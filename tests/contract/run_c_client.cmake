# Copies the module next to the C client, whose manifest names it, and runs
# the client. Reports a skip when the tree does not build the module.
# Usage: cmake -DMODULE=<dll> -DREQUIRED=<bool> -DCLIENT=<exe> -DEMULATOR=<runner> -P run_c_client.cmake
if(NOT EXISTS "${MODULE}")
  if(REQUIRED)
    message(FATAL_ERROR "module missing: ${MODULE}")
  endif()
  message("module not built yet: ${MODULE}")
  return()
endif()
get_filename_component(client_dir "${CLIENT}" DIRECTORY)
file(COPY "${MODULE}" DESTINATION "${client_dir}")
execute_process(COMMAND ${EMULATOR} "${CLIENT}" WORKING_DIRECTORY "${client_dir}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "c_client failed (${rc})")
endif()
