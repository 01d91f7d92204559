# Linux: what `cmake --install` puts in place, and so what the Debian package holds (scripts/package).
# The program keeps no files of its own under the prefix: run from its installed folder, it keeps
# config.ini, the store and the support log in each user's data folder and starts the store as a
# copy of the empty one installed here.
set(_share ${CMAKE_INSTALL_DATADIR})
set(_icons ${PROJECT_SOURCE_DIR}/packaging/icons)
set(_linux ${PROJECT_SOURCE_DIR}/packaging/linux)

install(TARGETS TulmoPrinterService RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# A store made for installing: the build's own one beside the program may hold a developer's rows.
set(TULMO_STORE_TEMPLATE ${CMAKE_BINARY_DIR}/install/TulmoSrv.db)
add_custom_command(
  OUTPUT ${TULMO_STORE_TEMPLATE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/install
  COMMAND tulmo_make_db --force ${TULMO_STORE_TEMPLATE}
  DEPENDS tulmo_make_db ${PROJECT_SOURCE_DIR}/tools/schema/schema.sql
  COMMENT "The empty store to install")
add_custom_target(tulmo_store_template ALL DEPENDS ${TULMO_STORE_TEMPLATE})
install(FILES ${TULMO_STORE_TEMPLATE} DESTINATION ${TULMO_INSTALL_SHARED_DIR})

install(FILES ${_linux}/tulmo-printer-service.desktop DESTINATION ${_share}/applications)
# /etc even for the /usr prefix (GNUInstallDirs gives /etc there), where desktops look.
install(FILES ${_linux}/tulmo-printer-service-autostart.desktop
        DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/xdg/autostart RENAME tulmo-printer-service.desktop)
install(FILES ${_icons}/tulmo-printer-service.svg DESTINATION ${_share}/icons/hicolor/scalable/apps)
foreach(_size 16 24 32 48 64 128 256)
  install(FILES ${_icons}/tulmo-printer-service-${_size}.png
          DESTINATION ${_share}/icons/hicolor/${_size}x${_size}/apps RENAME tulmo-printer-service.png)
endforeach()
install(FILES ${_linux}/TulmoPrinterService.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
