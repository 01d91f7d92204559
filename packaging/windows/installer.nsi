; The agent's installer for Windows, per user and without administrator rights.
; makensis -DVERSION=1.0 -DVERSION4=1.0.0.0 -DFILE_LIST=<.nsh> -DREADY_DIR=<ready folder>
;          -DICON=<.ico> -DOUTFILE=<setup.exe> installer.nsi
; FILE_LIST (cmake/InstallerFileList.cmake) names the ready folder's files, so the uninstaller
; removes exactly what was installed: config.ini, TulmoSrv.db, the support log and the print
; tool a shop put there stay, and so does the folder with them. Installing over an older version
; replaces the program files only. /S installs (and Uninstall.exe /S removes) without a window.
Unicode true
Target amd64-unicode ; the 32-bit stub would need a 32-bit Windows layer to run under Wine
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "${FILE_LIST}"

!define PRODUCT "Tulmo Printer Service"
!define EXE "TulmoPrinterService.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\TulmoPrinterService"
!define INSTANCE_MUTEX "TulmoPrinterServiceSoft"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\TulmoPrinterService"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} setup"
VIAddVersionKey /LANG=1033 "CompanyName" "Tulmo"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Tulmo"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_LANGDLL_REGISTRY_ROOT HKCU
!define MUI_LANGDLL_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MUI_LANGDLL_REGISTRY_VALUENAME "InstallerLanguage"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "$(FinishText)"
!define MUI_FINISHPAGE_TEXT_LARGE
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION StartAgent
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README.txt"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; Persian first: the installer's default, as the program's own windows are Persian.
!insertmacro MUI_LANGUAGE "Farsi"
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_RESERVEFILE_LANGDLL

LangString FinishText ${LANG_FARSI} "برنامه در این پوشه نصب شد:$\r$\n$INSTDIR$\r$\n$\r$\nابزار چاپ، SumatraPDF.exe (نسخه قابل حمل برنامه SumatraPDF که فاکتورها را چاپ می کند)، همراه این برنامه نیست: آن را در همین پوشه، کنار TulmoPrinterService.exe بگذارید.$\r$\n$\r$\nفایل config.ini هم در همین پوشه است: شناسه مشتری، شماره این کامپیوتر و توکن کلاینت خود را در آن بنویسید (برنامه در نخستین اجرا آن را با مقادیر نمونه می سازد). برنامه با هر ورود به ویندوز اجرا می شود."
LangString FinishText ${LANG_ENGLISH} "The program is installed in this folder:$\r$\n$INSTDIR$\r$\n$\r$\nThe print tool, SumatraPDF.exe (the portable edition of SumatraPDF, which prints the invoices), is not part of this installer: put it in that folder, beside TulmoPrinterService.exe.$\r$\n$\r$\nconfig.ini is in that folder too: set your customer id, this computer's number and your client token in it (the program writes it with placeholder values at its first start). The program starts at each Windows login."
LangString AgentRunning ${LANG_FARSI} "سرویس Tulmo در حال اجرا است. آن را ببندید و دوباره تلاش کنید."
LangString AgentRunning ${LANG_ENGLISH} "Tulmo Printer Service is running. Close it, then try again."

; The running agent holds its single-instance mutex; its files can't be replaced or removed then.
!macro AbortWhileAgentRuns
  System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${INSTANCE_MUTEX}") p .r0'
  ${If} $0 P<> 0
    System::Call 'kernel32::CloseHandle(p r0)'
    MessageBox MB_OK|MB_ICONEXCLAMATION "$(AgentRunning)" /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
!macroend

Function .onInit
  SetShellVarContext current
  !insertmacro MUI_LANGDLL_DISPLAY
  !insertmacro AbortWhileAgentRuns
FunctionEnd

Function un.onInit
  SetShellVarContext current
  !insertmacro MUI_UNGETLANGUAGE
  !insertmacro AbortWhileAgentRuns
FunctionEnd

; Started from the install folder, where it looks for config.ini.
Function StartAgent
  SetOutPath "$INSTDIR"
  Exec '"$INSTDIR\${EXE}"'
FunctionEnd

Section "Program"
  SetOverwrite on
  !insertmacro InstallProgramFiles
  ; The store holds the shop's routes and pending jobs: only a first install puts the empty one.
  SetOutPath "$INSTDIR"
  SetOverwrite off
  File "${READY_DIR}/TulmoSrv.db"
  SetOverwrite on
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  ; Shortcuts take the output path as their working folder: the install folder, where config.ini is.
  SetOutPath "$INSTDIR"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0
  CreateShortcut "$SMSTARTUP\${PRODUCT}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Tulmo"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$SMSTARTUP\${PRODUCT}.lnk"
  !insertmacro RemoveProgramFiles
  Delete "$INSTDIR\Uninstall.exe"
  ; Only when nothing of the shop's is left in it.
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
