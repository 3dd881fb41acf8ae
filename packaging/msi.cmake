# The MSI package of this build's module (wixl, from msitools): per machine,
# the module, the tool and the documents under Program Files, with the
# registry rows of the registration table. One upgrade code per width, so
# that a newer version of the same width replaces the older.
option(COMOBJS_MSI "Build the MSI package (wixl)" OFF)
if(NOT COMOBJS_MSI)
  return()
endif()
find_program(COMOBJS_WIXL wixl)
if(NOT COMOBJS_WIXL)
  message(STATUS "wixl not found: no MSI package")
  return()
endif()

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(COMOBJS_MSI_ARCH x64)
else()
  set(COMOBJS_MSI_ARCH x86)
endif()

# comobjs_msi(NAME VERSION): NAME.msi of this build at VERSION (the
# product's own, or another for upgrade tests). Adds target NAME.
include(${CMAKE_CURRENT_LIST_DIR}/msi_companion.cmake)

function(comobjs_msi name version)
  if(COMOBJS_MSI_ARCH STREQUAL "x64")
    set(MSI_WIDTH "64-bit")
    set(MSI_WIN64 yes)
    set(MSI_PROGRAM_FILES ProgramFiles64Folder)
    set(MSI_UPGRADE_CODE 2adae563-1091-44a2-af32-5fdb0c744b04)
    set(MSI_MODULE_COMPONENT 18afe734-6df5-4afa-bdeb-0276c5611ae0)
    set(MSI_TOOL_COMPONENT 4d6a3e0c-93b5-4f0e-9a51-6f2b8c7d1e42)
    set(MSI_DOCS_COMPONENT 9c1f5b27-0e8d-4a63-b4f2-3d7e6a9c8b15)
    set(platform win64)
  else()
    set(MSI_WIDTH "32-bit")
    set(MSI_WIN64 no)
    set(MSI_PROGRAM_FILES ProgramFilesFolder)
    set(MSI_UPGRADE_CODE be6918b4-4316-4404-a6c1-c8125bc4310f)
    set(MSI_MODULE_COMPONENT a87d6e6d-b7d3-49bf-8f92-7155708bece5)
    set(MSI_TOOL_COMPONENT 5e2b7c91-4a0d-4f6e-8b3c-1d9a7e5f2c60)
    set(MSI_DOCS_COMPONENT c3a8e1f4-7b29-4d5c-a016-8e4f2b9d7a31)
    set(platform win32)
  endif()
  # The same in both widths' packages: the component of the shared values.
  set(MSI_SHARED_COMPONENT 32980dd1-8441-4e3a-88ea-1322d41cea22)
  set(MSI_ARCH ${COMOBJS_MSI_ARCH})
  set(MSI_VERSION ${version})
  get_property(stamps GLOBAL PROPERTY COMOBJS_SHIP_STAMPS)
  if(COMOBJS_SPLIT_DEBUG)
    set(module ${CMAKE_BINARY_DIR}/packaging/ship/comobjs.dll)
    set(tool ${CMAKE_BINARY_DIR}/packaging/ship/comobjs-catalogue.exe)
  else()
    set(module ${COMOBJS_MODULE_FILE})
    set(tool ${CMAKE_BINARY_DIR}/tools/catalogue/comobjs-catalogue.exe)
  endif()
  # wixl takes file sources relative to the .wxs file.
  set(out ${CMAKE_BINARY_DIR}/packaging)
  file(RELATIVE_PATH MSI_MODULE ${out} ${module})
  file(RELATIVE_PATH MSI_TOOL ${out} ${tool})
  file(RELATIVE_PATH MSI_SOURCE_DIR ${out} ${CMAKE_SOURCE_DIR})
  set(MSI_MANIFEST comobjs-client.manifest)
  comobjs_wix_registry(MSI_REGISTRY MSI_SHARED_REGISTRY ${platform} "[#comobjs.dll]" "[INSTALLDIR]")
  comobjs_msi_companion(${platform})
  configure_file(${CMAKE_SOURCE_DIR}/packaging/comobjs.wxs.in ${out}/${name}.wxs.in @ONLY)
  file(GENERATE OUTPUT ${out}/${name}.wxs INPUT ${out}/${name}.wxs.in)
  add_custom_command(OUTPUT ${out}/${name}.msi
    COMMAND ${COMOBJS_WIXL} -a ${COMOBJS_MSI_ARCH} -o ${out}/${name}.msi ${out}/${name}.wxs
    DEPENDS ${out}/${name}.wxs comobjs comobjs-catalogue ${stamps} ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/CHANGELOG.md
            ${out}/${MSI_MANIFEST} comobjs_catalogues ${MSI_COMPANION_DEPENDS}
    WORKING_DIRECTORY ${out}
    COMMENT "wixl: ${name}.msi"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${out}/${name}.msi)
endfunction()

if(COMOBJS_MSI_ARCH STREQUAL "x64")
  set(COMOBJS_MSI_NAME comobjs-${PROJECT_VERSION}-x64)
else()
  set(COMOBJS_MSI_NAME comobjs-${PROJECT_VERSION}-x86)
endif()
comobjs_msi(${COMOBJS_MSI_NAME} ${PROJECT_VERSION})
set(COMOBJS_MSI ${CMAKE_BINARY_DIR}/packaging/${COMOBJS_MSI_NAME}.msi)
