# The registry rows of the module's classes and type library, read from the
# table that registration itself is compiled from
# (resources/class_registrations.inc). The installers and the
# registration-free manifest are written from these rows; a test checks them
# against what DllRegisterServer writes.
set(COMOBJS_REGISTRATION_TABLE ${CMAKE_SOURCE_DIR}/resources/class_registrations.inc)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${COMOBJS_REGISTRATION_TABLE})

set(_q "\"([^\"]*)\"")
file(STRINGS ${COMOBJS_REGISTRATION_TABLE} _class_lines REGEX "^COMOBJS_CLASS\\(")
set(COMOBJS_CLASS_ROWS "")
foreach(line IN LISTS _class_lines)
  if(NOT line MATCHES "^COMOBJS_CLASS\\(([A-Za-z_0-9]+), *${_q}, *${_q}, *${_q}, *(true|false)\\)")
    message(FATAL_ERROR "${COMOBJS_REGISTRATION_TABLE}: cannot read: ${line}")
  endif()
  # progid|description|clsid|programmable
  list(APPEND COMOBJS_CLASS_ROWS "${CMAKE_MATCH_2}|${CMAKE_MATCH_3}|${CMAKE_MATCH_4}|${CMAKE_MATCH_5}")
endforeach()
file(STRINGS ${COMOBJS_REGISTRATION_TABLE} _typelib_line REGEX "^COMOBJS_TYPELIB\\(")
if(NOT _typelib_line MATCHES "^COMOBJS_TYPELIB\\(${_q}, *${_q}\\)")
  message(FATAL_ERROR "${COMOBJS_REGISTRATION_TABLE}: no COMOBJS_TYPELIB line")
endif()
set(COMOBJS_TYPELIB_TEXT ${CMAKE_MATCH_1})
set(COMOBJS_TYPELIB_NAME ${CMAKE_MATCH_2})
file(STRINGS ${COMOBJS_REGISTRATION_TABLE} _flags_line REGEX "^COMOBJS_TYPELIB_FLAGS\\(")
if(NOT _flags_line MATCHES "^COMOBJS_TYPELIB_FLAGS\\(${_q}\\)")
  message(FATAL_ERROR "${COMOBJS_REGISTRATION_TABLE}: no COMOBJS_TYPELIB_FLAGS line")
endif()
set(COMOBJS_TYPELIB_FLAGS ${CMAKE_MATCH_1})
# name|iid|NumMethods|dual, in table order.
file(STRINGS ${COMOBJS_REGISTRATION_TABLE} _interface_lines REGEX "^COMOBJS_INTERFACE\\(")
set(COMOBJS_INTERFACE_ROWS "")
foreach(line IN LISTS _interface_lines)
  if(NOT line MATCHES "^COMOBJS_INTERFACE\\(([A-Za-z_0-9]+), *${_q}, *([0-9]+), *(true|false)\\)")
    message(FATAL_ERROR "${COMOBJS_REGISTRATION_TABLE}: cannot read: ${line}")
  endif()
  list(APPEND COMOBJS_INTERFACE_ROWS "${CMAKE_MATCH_1}|${CMAKE_MATCH_2}|${CMAKE_MATCH_3}|${CMAKE_MATCH_4}")
endforeach()
file(STRINGS ${COMOBJS_REGISTRATION_TABLE} _proxystub_line REGEX "^COMOBJS_PROXYSTUB\\(")
if(NOT _proxystub_line MATCHES "^COMOBJS_PROXYSTUB\\(${_q}, *${_q}\\)")
  message(FATAL_ERROR "${COMOBJS_REGISTRATION_TABLE}: no COMOBJS_PROXYSTUB line")
endif()
set(COMOBJS_PROXYSTUB_CLSID ${CMAKE_MATCH_1})
set(COMOBJS_PROXYSTUB_NAME ${CMAKE_MATCH_2})
list(LENGTH COMOBJS_CLASS_ROWS _count)
if(NOT _count EQUAL 6)
  message(FATAL_ERROR "${COMOBJS_REGISTRATION_TABLE}: ${_count} classes, expected 6")
endif()

# The rows under HKEY_CLASSES_ROOT, one "key|value name|value" each ("@" is
# the default value, "+" a key without values). [MODULE] stands for the
# module's full path, [FOLDER] for its folder with a trailing separator; the
# library's platform key is win32 or win64 as given. The proxy/stub class and
# the Interface keys are rows of the Windows builds only (the stand-in
# marshals nothing).
function(comobjs_registry_rows out platform)
  set(rows "")
  foreach(row IN LISTS COMOBJS_CLASS_ROWS)
    string(REPLACE "|" ";" f "${row}")
    list(GET f 0 p)
    list(GET f 1 d)
    list(GET f 2 g)
    list(GET f 3 programmable)
    list(APPEND rows "${p}.1|@|${d}" "${p}.1\\CLSID|@|${g}" "${p}|@|${d}" "${p}\\CLSID|@|${g}"
         "${p}\\CurVer|@|${p}.1" "CLSID\\${g}|@|${d}" "CLSID\\${g}\\ProgID|@|${p}.1"
         "CLSID\\${g}\\VersionIndependentProgID|@|${p}")
    if(programmable)
      list(APPEND rows "CLSID\\${g}\\Programmable|+|")
    endif()
    list(APPEND rows "CLSID\\${g}\\InprocServer32|@|[MODULE]" "CLSID\\${g}\\InprocServer32|ThreadingModel|Apartment"
         "CLSID\\${g}\\TypeLib|@|${COMOBJS_TYPELIB_TEXT}" "CLSID\\${g}|AppID|${g}" "AppID\\${g}|@|${d}"
         "AppID\\${g}|DllSurrogate|")
  endforeach()
  set(lib "TypeLib\\${COMOBJS_TYPELIB_TEXT}\\1.0")
  list(APPEND rows "${lib}|@|${COMOBJS_TYPELIB_NAME}" "${lib}\\409\\${platform}|@|[MODULE]"
       "${lib}\\0\\${platform}|@|[MODULE]" "${lib}\\FLAGS|@|${COMOBJS_TYPELIB_FLAGS}" "${lib}\\HELPDIR|@|[FOLDER]")
  if(COMOBJS_WINDOWS)
    set(ps "CLSID\\${COMOBJS_PROXYSTUB_CLSID}")
    list(APPEND rows "${ps}|@|${COMOBJS_PROXYSTUB_NAME}" "${ps}\\InprocServer32|@|[MODULE]"
         "${ps}\\InprocServer32|ThreadingModel|Both")
    foreach(row IN LISTS COMOBJS_INTERFACE_ROWS)
      string(REPLACE "|" ";" f "${row}")
      list(GET f 0 name)
      list(GET f 1 iid)
      list(GET f 2 methods)
      list(GET f 3 dual)
      set(key "Interface\\${iid}")
      list(APPEND rows "${key}|@|${name}" "${key}\\ProxyStubClsid32|@|${COMOBJS_PROXYSTUB_CLSID}"
           "${key}\\NumMethods|@|${methods}")
      if(dual)
        list(APPEND rows "${key}\\TypeLib|@|${COMOBJS_TYPELIB_TEXT}" "${key}\\TypeLib|Version|1.0")
      endif()
    endforeach()
  endif()
  set(${out} "${rows}" PARENT_SCOPE)
endfunction()

function(_comobjs_xml out text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  string(REPLACE "\"" "&quot;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# True for a row under a key each width keeps in its own registry view
# (CLSID, Interface, the library's path for one platform); the other rows
# (ProgIDs, AppIDs, the library's version key) both widths share.
function(_comobjs_row_per_width out key)
  if(key MATCHES "^(CLSID|Interface)\\\\" OR key MATCHES "^TypeLib\\\\[^\\]+\\\\[^\\]+\\\\[0-9a-fA-F]+\\\\win(32|64)$")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# The rows as WiX RegistryValue elements, those of this width's view in
# `out` and the shared ones in `shared_out` (the first of them the shared
# component's key path); module and folder are the installer's formatted
# texts for the module file and its folder.
function(comobjs_wix_registry out shared_out platform module folder)
  comobjs_registry_rows(rows ${platform})
  set(xml "")
  set(shared "")
  set(key_path " KeyPath=\"yes\"")
  foreach(row IN LISTS rows)
    string(REPLACE "|" ";" f "${row}")
    list(GET f 0 key)
    list(GET f 1 name)
    list(LENGTH f n)
    set(value "")
    if(n GREATER 2)
      list(GET f 2 value)
    endif()
    _comobjs_row_per_width(per_width "${key}")
    string(REPLACE "[MODULE]" "${module}" value "${value}")
    string(REPLACE "[FOLDER]" "${folder}" value "${value}")
    _comobjs_xml(key "${key}")
    _comobjs_xml(value "${value}")
    if(name STREQUAL "+")
      # A key of its own that the uninstall removes with the rest.
      set(attrs "Name=\"*\" Type=\"string\" Value=\"\"")
    elseif(name STREQUAL "@")
      set(attrs "Type=\"string\" Value=\"${value}\"")
    else()
      set(attrs "Name=\"${name}\" Type=\"string\" Value=\"${value}\"")
    endif()
    if(per_width)
      string(APPEND xml "            <RegistryValue Root=\"HKCR\" Key=\"${key}\" ${attrs}/>\n")
    else()
      string(APPEND shared "            <RegistryValue Root=\"HKCR\" Key=\"${key}\" ${attrs}${key_path}/>\n")
      set(key_path "")
    endif()
  endforeach()
  set(${out} "${xml}" PARENT_SCOPE)
  set(${shared_out} "${shared}" PARENT_SCOPE)
endfunction()

# The registration-free manifest: a program's manifest naming every class.
function(comobjs_write_manifest file version)
  set(classes "")
  foreach(row IN LISTS COMOBJS_CLASS_ROWS)
    string(REPLACE "|" ";" f "${row}")
    list(GET f 0 p)
    list(GET f 1 d)
    list(GET f 2 g)
    string(APPEND classes "    <comClass clsid=\"${g}\" threadingModel=\"Apartment\" progid=\"${p}.1\"\n"
                          "              tlbid=\"${COMOBJS_TYPELIB_TEXT}\" description=\"${d}\">\n"
                          "      <progid>${p}</progid>\n"
                          "    </comClass>\n")
  endforeach()
  # The proxy/stub factory and the interfaces it marshals (Windows builds).
  set(proxies "")
  if(COMOBJS_WINDOWS)
    string(APPEND classes "    <comClass clsid=\"${COMOBJS_PROXYSTUB_CLSID}\" threadingModel=\"Both\""
                          " description=\"${COMOBJS_PROXYSTUB_NAME}\"/>\n")
    foreach(row IN LISTS COMOBJS_INTERFACE_ROWS)
      string(REPLACE "|" ";" f "${row}")
      list(GET f 0 name)
      list(GET f 1 iid)
      list(GET f 2 methods)
      list(GET f 3 dual)
      set(tlb "")
      if(dual)
        set(tlb " tlbid=\"${COMOBJS_TYPELIB_TEXT}\"")
      endif()
      string(APPEND proxies "    <comInterfaceProxyStub iid=\"${iid}\" name=\"${name}\""
                            " proxyStubClsid32=\"${COMOBJS_PROXYSTUB_CLSID}\" numMethods=\"${methods}\"${tlb}/>\n")
    endforeach()
  endif()
  file(WRITE ${file} "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>
<!-- Registration-free use of comobjs.dll ${version}: put comobjs.dll beside your
     program and this file beside it as YOURPROGRAM.exe.manifest (or copy the
     file element into the program's own manifest). Nothing is registered. -->
<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">
  <assemblyIdentity type=\"win32\" name=\"comobjs.client\" version=\"${version}.0\"/>
  <file name=\"comobjs.dll\">
${classes}${proxies}    <typelib tlbid=\"${COMOBJS_TYPELIB_TEXT}\" version=\"1.0\" helpdir=\"\"/>
  </file>
</assembly>
")
endfunction()
