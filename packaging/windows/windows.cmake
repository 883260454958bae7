# The Windows program as it is handed out: velko.exe with its version
# resource and application manifest (stripped in a Release build), and the
# targets that pack it: velko_msi (the installer, built with wixl from
# msitools) and velko_zip (velko.exe, the licence and the read-me for use
# without installing). tools/windows.sh builds both into build-win/dist.
enable_language(RC)

# The version resource wants four numbers: 0.07 is 0,7,0,0.
string(REPLACE "." ";" VELKO_VERSION_PARTS ${VELKO_VERSION})
list(GET VELKO_VERSION_PARTS 0 VELKO_VERSION_MAJOR)
list(GET VELKO_VERSION_PARTS 1 VELKO_VERSION_MINOR)
math(EXPR VELKO_VERSION_MAJOR "${VELKO_VERSION_MAJOR}")
math(EXPR VELKO_VERSION_MINOR "${VELKO_VERSION_MINOR}")
set(VELKO_WIN_DIR ${CMAKE_SOURCE_DIR}/packaging/windows)
set(VELKO_MANIFEST ${CMAKE_BINARY_DIR}/velko.exe.manifest)
configure_file(${VELKO_WIN_DIR}/velko.exe.manifest.in ${VELKO_MANIFEST} @ONLY)
configure_file(${VELKO_WIN_DIR}/velko.rc.in ${CMAKE_BINARY_DIR}/velko.rc @ONLY)
target_sources(velko PRIVATE ${CMAKE_BINARY_DIR}/velko.rc)
set_source_files_properties(${CMAKE_BINARY_DIR}/velko.rc PROPERTIES OBJECT_DEPENDS ${VELKO_MANIFEST})
# A console program; the Release build without symbols.
target_link_options(velko PRIVATE -mconsole $<$<CONFIG:Release>:-s>)

# What goes beside velko.exe: the licence and the read-me with Windows line
# ends, and the licence as RTF for the licence page of the installer.
set(VELKO_DIST ${CMAKE_BINARY_DIR}/dist)
set(VELKO_STAGE ${CMAKE_BINARY_DIR}/stage)
configure_file(${CMAKE_SOURCE_DIR}/LICENSE ${VELKO_STAGE}/LICENSE.txt NEWLINE_STYLE CRLF)
configure_file(${VELKO_WIN_DIR}/LIESMICH.txt ${VELKO_STAGE}/LIESMICH.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(${VELKO_WIN_DIR}/velko.wxs.in ${CMAKE_BINARY_DIR}/velko.wxs @ONLY)
add_custom_command(OUTPUT ${VELKO_STAGE}/LICENSE.rtf
  COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_SOURCE_DIR}/LICENSE -DOUT=${VELKO_STAGE}/LICENSE.rtf
          -P ${VELKO_WIN_DIR}/rtf.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE ${VELKO_WIN_DIR}/rtf.cmake
  VERBATIM)

set(VELKO_MSI ${VELKO_DIST}/velko-${VELKO_VERSION}-x64.msi)
set(VELKO_ZIP ${VELKO_DIST}/velko-${VELKO_VERSION}-x64.zip)
find_program(VELKO_WIXL wixl)
find_program(VELKO_MSIBUILD msibuild)
find_program(VELKO_ZIP_TOOL zip)
if(VELKO_WIXL AND VELKO_MSIBUILD)
  add_custom_command(OUTPUT ${VELKO_MSI}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VELKO_DIST}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${VELKO_MSI}
    COMMAND ${VELKO_WIXL} -a x64 -o ${VELKO_MSI} ${CMAKE_BINARY_DIR}/velko.wxs
    # wixl knows neither the Environment element nor dialogs: the PATH
    # entry and the licence page go into the tables afterwards.
    COMMAND sh ${VELKO_WIN_DIR}/msi_tables.sh ${VELKO_MSIBUILD} ${VELKO_MSI}
            ${VELKO_STAGE}/LICENSE.rtf
    DEPENDS velko ${CMAKE_BINARY_DIR}/velko.wxs ${VELKO_STAGE}/LICENSE.rtf
            ${VELKO_STAGE}/LICENSE.txt ${VELKO_STAGE}/LIESMICH.txt ${VELKO_WIN_DIR}/msi_tables.sh
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    VERBATIM)
  add_custom_target(velko_msi DEPENDS ${VELKO_MSI})
endif()
if(VELKO_ZIP_TOOL)
  add_custom_command(OUTPUT ${VELKO_ZIP}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VELKO_DIST}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${VELKO_ZIP}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:velko> ${VELKO_STAGE}/velko.exe
    COMMAND ${CMAKE_COMMAND} -E chdir ${VELKO_STAGE}
            ${VELKO_ZIP_TOOL} -q -X -j ${VELKO_ZIP} velko.exe LICENSE.txt LIESMICH.txt
    DEPENDS velko ${VELKO_STAGE}/LICENSE.txt ${VELKO_STAGE}/LIESMICH.txt
    VERBATIM)
  add_custom_target(velko_zip DEPENDS ${VELKO_ZIP})
endif()
