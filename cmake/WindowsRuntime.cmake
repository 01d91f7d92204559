# Windows: the DLLs the programs load are put beside them in the build's bin folder, as in the
# ready folder on a shop computer (Windows looks in the program's own folder first): the MinGW
# runtime and, with the windows, Qt's DLLs and the plugins the agent loads.
set(_bin ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
file(MAKE_DIRECTORY ${_bin})

set(TULMO_RUNTIME_DLLS)
foreach(_dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${_dll}
                  OUTPUT_VARIABLE _path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${_path}" OR NOT EXISTS "${_path}")
    message(FATAL_ERROR "MinGW runtime DLL ${_dll} not found")
  endif()
  list(APPEND TULMO_RUNTIME_DLLS ${_path})
endforeach()
file(COPY ${TULMO_RUNTIME_DLLS} DESTINATION ${_bin})

if(TULMO_BUILD_GUI)
  get_target_property(_core Qt6::Core IMPORTED_LOCATION_RELEASE)
  get_filename_component(_qtbin ${_core} DIRECTORY)
  get_filename_component(_qtprefix ${_qtbin} DIRECTORY)
  set(TULMO_QT_DLLS)
  foreach(_m Core Gui Widgets PrintSupport)
    list(APPEND TULMO_QT_DLLS ${_qtbin}/Qt6${_m}.dll)
  endforeach()
  # The tests' own Qt library: copied for the build, left out of the ready folder.
  file(COPY ${TULMO_QT_DLLS} ${_qtbin}/Qt6Test.dll DESTINATION ${_bin})
  set(TULMO_QT_PLUGINS ${_qtprefix}/plugins/platforms/qwindows.dll ${_qtprefix}/plugins/platforms/qoffscreen.dll)
  file(COPY ${TULMO_QT_PLUGINS} DESTINATION ${_bin}/platforms)
  file(GLOB TULMO_QT_STYLES ${_qtprefix}/plugins/styles/*.dll)
  if(TULMO_QT_STYLES)
    file(COPY ${TULMO_QT_STYLES} DESTINATION ${_bin}/styles)
  endif()
endif()
