# comobjs_ship(TARGET DESTINATION): installs a shipped binary. Release builds
# (COMOBJS_SPLIT_DEBUG) ship it stripped, with its debug information in
# FILE.debug beside it (install component "debug") and a debug link in FILE
# that names it. The build tree's own binary stays as built, for the tests.
#
# Windows: the stripped copy is made at build time in packaging/ship/ (the
# MSI packs it). Linux: the installed file is stripped in place, after the
# install has set its run path.
function(comobjs_ship target destination)
  if(NOT COMOBJS_SPLIT_DEBUG)
    install(TARGETS ${target} RUNTIME DESTINATION ${destination} LIBRARY DESTINATION ${destination}
            ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
    set_property(GLOBAL PROPERTY COMOBJS_SHIP_${target} $<TARGET_FILE:${target}>)
    return()
  endif()
  if(NOT CMAKE_OBJCOPY)
    message(FATAL_ERROR "COMOBJS_SPLIT_DEBUG needs objcopy (CMAKE_OBJCOPY)")
  endif()
  set(split ${CMAKE_COMMAND} -DOBJCOPY=${CMAKE_OBJCOPY})
  set(script -P ${CMAKE_SOURCE_DIR}/packaging/split_debug_file.cmake)
  if(COMOBJS_WINDOWS)
    set(dir ${CMAKE_BINARY_DIR}/packaging/ship)
    set(name $<TARGET_FILE_NAME:${target}>)
    add_custom_command(OUTPUT ${dir}/${target}.stamp
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${target}> ${dir}/${name}
      COMMAND ${split} -DFILE=${dir}/${name} ${script}
      COMMAND ${CMAKE_COMMAND} -E touch ${dir}/${target}.stamp
      DEPENDS ${target} ${CMAKE_SOURCE_DIR}/packaging/split_debug_file.cmake
      COMMENT "Stripping ${target}, debug information to ${name}.debug"
      VERBATIM)
    add_custom_target(${target}_ship ALL DEPENDS ${dir}/${target}.stamp)
    install(PROGRAMS ${dir}/${name} DESTINATION ${destination})
    install(FILES ${dir}/${name}.debug DESTINATION ${destination} COMPONENT debug)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "SHARED_LIBRARY")
      install(FILES $<TARGET_LINKER_FILE:${target}> DESTINATION ${CMAKE_INSTALL_LIBDIR})
    endif()
    set_property(GLOBAL PROPERTY COMOBJS_SHIP_${target} ${dir}/${name})
    set_property(GLOBAL APPEND PROPERTY COMOBJS_SHIP_STAMPS ${dir}/${target}.stamp)
  else()
    install(TARGETS ${target} RUNTIME DESTINATION ${destination} LIBRARY DESTINATION ${destination})
    string(REPLACE ";" " " split_text "${split}")
    install(CODE "execute_process(COMMAND ${split_text}
      \"-DFILE=\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/$<TARGET_FILE_NAME:${target}>\" ${script}
      COMMAND_ERROR_IS_FATAL ANY)")
    set_property(GLOBAL PROPERTY COMOBJS_SHIP_${target} $<TARGET_FILE:${target}>)
  endif()
endfunction()
