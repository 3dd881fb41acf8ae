# The companion's registry rows, read from registration.inc (the table its
# DllRegisterServer is compiled from) and checked against catalogues.idl.
set(COMOBJS_COMPANION_TABLE ${CMAKE_CURRENT_LIST_DIR}/registration.inc)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${COMOBJS_COMPANION_TABLE}
             ${CMAKE_CURRENT_LIST_DIR}/catalogues.idl)
set(_q "\"([^\"]*)\"")
file(STRINGS ${COMOBJS_COMPANION_TABLE} _line REGEX "^COMPANION_CLASS\\(")
if(NOT _line MATCHES "^COMPANION_CLASS\\(${_q}, *${_q}, *${_q}\\)")
  message(FATAL_ERROR "${COMOBJS_COMPANION_TABLE}: cannot read: ${_line}")
endif()
set(COMOBJS_COMPANION_PROGID ${CMAKE_MATCH_1})
set(COMOBJS_COMPANION_DESCRIPTION ${CMAKE_MATCH_2})
set(COMOBJS_COMPANION_CLSID ${CMAKE_MATCH_3})
file(STRINGS ${COMOBJS_COMPANION_TABLE} _line REGEX "^COMPANION_TYPELIB\\(")
if(NOT _line MATCHES "^COMPANION_TYPELIB\\(${_q}, *${_q}, *${_q}, *${_q}\\)")
  message(FATAL_ERROR "${COMOBJS_COMPANION_TABLE}: cannot read: ${_line}")
endif()
set(COMOBJS_COMPANION_LIBID ${CMAKE_MATCH_1})
set(COMOBJS_COMPANION_LIBNAME ${CMAKE_MATCH_2})
set(COMOBJS_COMPANION_IID ${CMAKE_MATCH_3})
set(COMOBJS_COMPANION_INTERFACE ${CMAKE_MATCH_4})
set(COMOBJS_COMPANION_FILE comobjs-catalogues.dll)

# The IDL says the same: each GUID appears there as the uuid of its kind.
file(READ ${CMAKE_CURRENT_LIST_DIR}/catalogues.idl _idl)
string(TOUPPER "${_idl}" _idl)
foreach(_guid COMOBJS_COMPANION_CLSID COMOBJS_COMPANION_LIBID COMOBJS_COMPANION_IID)
  string(REGEX REPLACE "[{}]" "" _bare "${${_guid}}")
  string(TOUPPER "${_bare}" _bare)
  string(FIND "${_idl}" "UUID(${_bare})" _at)
  if(_at EQUAL -1)
    message(FATAL_ERROR "${COMOBJS_COMPANION_TABLE}: ${${_guid}} is not a uuid of catalogues.idl")
  endif()
endforeach()
string(TOUPPER "${COMOBJS_COMPANION_INTERFACE}" _name)
string(FIND "${_idl}" "INTERFACE ${_name} :" _at)
if(_at EQUAL -1)
  message(FATAL_ERROR "${COMOBJS_COMPANION_TABLE}: catalogues.idl declares no interface ${COMOBJS_COMPANION_INTERFACE}")
endif()

# The rows under HKEY_CLASSES_ROOT, "key|value name|value" as
# comobjs_registry_rows gives them; [COMPANION] stands for the DLL's full
# path, [FOLDER] for its folder; platform is win32 or win64.
function(comobjs_companion_rows out platform)
  set(p ${COMOBJS_COMPANION_PROGID})
  set(d ${COMOBJS_COMPANION_DESCRIPTION})
  set(g ${COMOBJS_COMPANION_CLSID})
  set(lib "TypeLib\\${COMOBJS_COMPANION_LIBID}\\1.0")
  set(i "Interface\\${COMOBJS_COMPANION_IID}")
  # The rows RegisterTypeLib writes: FLAGS are the library's own
  # (LIBFLAG_FHASDISKIMAGE, as widl makes it), and the type library's own
  # marshaller for the dual interface.
  set(ps "{00020424-0000-0000-C000-000000000046}")
  set(${out}
    "${p}.1|@|${d}" "${p}.1\\CLSID|@|${g}" "${p}|@|${d}" "${p}\\CLSID|@|${g}" "${p}\\CurVer|@|${p}.1"
    "CLSID\\${g}|@|${d}" "CLSID\\${g}\\ProgID|@|${p}.1" "CLSID\\${g}\\VersionIndependentProgID|@|${p}"
    "CLSID\\${g}\\InprocServer32|@|[COMPANION]" "CLSID\\${g}\\InprocServer32|ThreadingModel|Apartment"
    "CLSID\\${g}\\TypeLib|@|${COMOBJS_COMPANION_LIBID}"
    "${lib}|@|${COMOBJS_COMPANION_LIBNAME}" "${lib}\\0\\${platform}|@|[COMPANION]" "${lib}\\FLAGS|@|8"
    "${lib}\\HELPDIR|@|[FOLDER]"
    "${i}|@|${COMOBJS_COMPANION_INTERFACE}" "${i}\\ProxyStubClsid|@|${ps}" "${i}\\ProxyStubClsid32|@|${ps}"
    "${i}\\TypeLib|@|${COMOBJS_COMPANION_LIBID}" "${i}\\TypeLib|Version|1.0"
    PARENT_SCOPE)
endfunction()

# The companion's <file> element of the registration-free manifest.
function(comobjs_companion_manifest_file out)
  set(${out} "  <file name=\"${COMOBJS_COMPANION_FILE}\">
    <comClass clsid=\"${COMOBJS_COMPANION_CLSID}\" threadingModel=\"Apartment\" progid=\"${COMOBJS_COMPANION_PROGID}.1\"
              tlbid=\"${COMOBJS_COMPANION_LIBID}\" description=\"${COMOBJS_COMPANION_DESCRIPTION}\"/>
    <typelib tlbid=\"${COMOBJS_COMPANION_LIBID}\" version=\"1.0\" helpdir=\"\"/>
  </file>
" PARENT_SCOPE)
endfunction()
