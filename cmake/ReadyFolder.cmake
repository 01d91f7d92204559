# Windows: the ready folder for a shop computer, and its zip. The folder holds the agent, the Qt
# and MinGW DLLs and plugins it loads, a provisioned empty TulmoSrv.db and a short README.txt.
set(TULMO_READY_DIR ${CMAKE_BINARY_DIR}/TulmoPrinterService)
set(TULMO_READY_ZIP ${CMAKE_BINARY_DIR}/TulmoPrinterService-win64.zip)
set(TULMO_READY_PROGRAM ${TULMO_READY_DIR}/TulmoPrinterService.exe)

# Qt's own texts in Persian (the buttons of message boxes): Debian's qtbase_fa.qm of the same Qt
# version, which the program looks for in "translations" beside itself. Without it they stay
# English.
set(TULMO_QT_PERSIAN /usr/share/qt6/translations/qtbase_fa.qm)
set(_persian_commands)
set(_persian_depends)
if(EXISTS ${TULMO_QT_PERSIAN})
  set(_persian_commands COMMAND ${CMAKE_COMMAND} -E make_directory ${TULMO_READY_DIR}/translations
      COMMAND ${CMAKE_COMMAND} -E copy ${TULMO_QT_PERSIAN} ${TULMO_READY_DIR}/translations)
  set(_persian_depends ${TULMO_QT_PERSIAN})
endif()

add_custom_command(
  OUTPUT ${TULMO_READY_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${TULMO_READY_DIR}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TULMO_READY_DIR}/platforms ${TULMO_READY_DIR}/styles
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:TulmoPrinterService> ${TULMO_RUNTIME_DLLS} ${TULMO_QT_DLLS}
          ${PROJECT_SOURCE_DIR}/packaging/README.txt ${TULMO_READY_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy ${TULMO_QT_PLUGINS} ${TULMO_READY_DIR}/platforms
  COMMAND ${CMAKE_COMMAND} -E copy ${TULMO_QT_STYLES} ${TULMO_READY_DIR}/styles
  ${_persian_commands}
  COMMAND tulmo_make_db ${TULMO_READY_DIR}/TulmoSrv.db
  COMMAND ${CMAKE_COMMAND} -E rm -f ${TULMO_READY_ZIP}
  COMMAND ${CMAKE_COMMAND} -E tar cf ${TULMO_READY_ZIP} --format=zip TulmoPrinterService
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  DEPENDS TulmoPrinterService tulmo_make_db ${PROJECT_SOURCE_DIR}/packaging/README.txt ${_persian_depends}
  COMMENT "Ready folder and ${TULMO_READY_ZIP}")
add_custom_target(tulmo_ready_folder ALL DEPENDS ${TULMO_READY_ZIP})

# The installer (NSIS, per user) made from the ready folder: built by scripts/test-windows as its
# last step, or by hand with the target tulmo_installer.
find_program(TULMO_MAKENSIS makensis)
if(TULMO_MAKENSIS)
  set(TULMO_INSTALLER ${CMAKE_BINARY_DIR}/TulmoPrinterService-${PROJECT_VERSION}-setup.exe)
  set(_list ${CMAKE_BINARY_DIR}/installer_files.nsh)
  set(_nsi ${PROJECT_SOURCE_DIR}/packaging/windows/installer.nsi)
  set(_ico ${PROJECT_SOURCE_DIR}/packaging/icons/tulmo-printer-service.ico)
  add_custom_command(
    OUTPUT ${TULMO_INSTALLER}
    COMMAND ${CMAKE_COMMAND} -DREADY_DIR=${TULMO_READY_DIR} -DOUTPUT=${_list}
            -P ${PROJECT_SOURCE_DIR}/cmake/InstallerFileList.cmake
    COMMAND ${TULMO_MAKENSIS} -V2 -WX -DVERSION=${PROJECT_VERSION}
            -DVERSION4=${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0 -DFILE_LIST=${_list}
            -DREADY_DIR=${TULMO_READY_DIR} -DICON=${_ico} -DOUTFILE=${TULMO_INSTALLER} ${_nsi}
    DEPENDS ${TULMO_READY_ZIP} ${_nsi} ${_ico} ${PROJECT_SOURCE_DIR}/cmake/InstallerFileList.cmake
    COMMENT "Installer ${TULMO_INSTALLER}")
  add_custom_target(tulmo_installer DEPENDS ${TULMO_INSTALLER})
endif()
