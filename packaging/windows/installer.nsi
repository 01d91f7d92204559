; The agent's installer for Windows, per user and without administrator rights.
; makensis -DVERSION=1.0 -DVERSION4=1.0.0.0 -DFILE_LIST=<.nsh> -DREADY_DIR=<ready folder>
;          -DICON=<.ico> -DOUTFILE=<setup.exe> installer.nsi
; FILE_LIST (cmake/InstallerFileList.cmake) names the ready folder's files, so the uninstaller
; removes exactly what was installed: config.ini, TulmoSrv.db, the support log and the print
; tool a shop put there stay, and so does the folder with them. Installing over an older version
; replaces the program files only. /S installs (and Uninstall.exe /S removes) without a window.
;
; Deployment by an IT helper: /TULMOID=<n> /TOKEN=<client token> [/PCNUMBER=<n>] [/REPORTID=<n>]
; write them into config.ini in the install folder, in the file the program itself writes
; (section Client, keys in its order, ASCII digits), so the program starts with them and never
; asks. A config.ini already there is kept unless /RECONFIGURE is given; then only the given keys
; change. A value that config.ini can't hold as given ends the installer before anything is
; installed, with exit code 3 and a line in %TEMP%\TulmoPrinterService-setup.log. Exit codes:
; 2 the agent is running, 3 a bad switch, 4 config.ini could not be written.
; Each install appends what it did to install.log in the install folder (never the token).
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
; The placeholder of a config.ini the program writes itself: the cloud never accepts it.
!define DEFAULT_TOKEN "FBP_WMQW_Ocroce_GDRPV_JYGX"
!define SETUP_LOG "$TEMP\TulmoPrinterService-setup.log"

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
!define MUI_CUSTOMFUNCTION_GUIINIT CheckBeforeInstall
!define MUI_CUSTOMFUNCTION_UNGUIINIT un.CheckBeforeUninstall
!define MUI_LANGDLL_REGISTRY_ROOT HKCU
!define MUI_LANGDLL_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MUI_LANGDLL_REGISTRY_VALUENAME "InstallerLanguage"
; Asked before a language is chosen, so in both.
!define MUI_LANGDLL_WINDOWTITLE "زبان نصب / Installer language"
!define MUI_LANGDLL_INFO "زبان نصب را انتخاب کنید. / Please select a language."

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "$(FinishText)"
!define MUI_FINISHPAGE_TEXT_LARGE
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION StartAgent
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README.txt"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!define MUI_PAGE_CUSTOMFUNCTION_SHOW FinishPageShow
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; Persian first: the installer's default, as the program's own windows are Persian.
!insertmacro MUI_LANGUAGE "Farsi"
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_RESERVEFILE_LANGDLL
; Short enough for the finish page's text box in both languages (it is made taller when shown).
LangString FinishText ${LANG_FARSI} "برنامه در این پوشه نصب شد:$\r$\n$INSTDIR$\r$\n$\r$\nابزار چاپ SumatraPDF.exe (نسخه قابل حمل) همراه برنامه نیست: آن را در همین پوشه، کنار TulmoPrinterService.exe بگذارید.$\r$\n$\r$\nبرنامه در نخستین اجرا Tulmo آیدی، شماره کلاینت و توکن را می‌پرسد و در config.ini همین پوشه نگه می‌دارد. با هر ورود به ویندوز اجرا می‌شود."
LangString FinishText ${LANG_ENGLISH} "Installed in this folder:$\r$\n$INSTDIR$\r$\n$\r$\nThe print tool SumatraPDF.exe (portable edition) is not included: put it in that folder, beside TulmoPrinterService.exe.$\r$\n$\r$\nAt its first start the program asks for the Tulmo id, client number and token and keeps them in config.ini in that folder. It starts at each Windows login."
LangString AgentRunning ${LANG_FARSI} "سرویس Tulmo در حال اجرا است. آن را ببندید و دوباره تلاش کنید."
LangString AgentRunning ${LANG_ENGLISH} "Tulmo Printer Service is running. Close it, then try again."
; $R1 names the switch. Around a switch in a Persian line, U+200E keeps its "/" and "=" in place.
LangString BadNumber ${LANG_FARSI} "مقدار ‎$R1‎ باید یک عدد صحیح از $R3 تا 2147483647 باشد (فقط رقم). چیزی نصب نشد."
LangString BadNumber ${LANG_ENGLISH} "$R1 takes a whole number from $R3 to 2147483647 (digits only). Nothing was installed."
LangString BadToken ${LANG_FARSI} "مقدار ‎/TOKEN=‎ باید توکن کلاینت باشد: یک کلمه از حرف، رقم و نشانه‌های انگلیسی، بدون فاصله، گیومه، \، [ ] = یا ; و نه توکن پیش‌فرض. چیزی نصب نشد."
LangString BadToken ${LANG_ENGLISH} "/TOKEN= takes the client token: one word of English letters, digits and signs, without blanks, quotes, \, [ ] = or ;, and not the placeholder token. Nothing was installed."
LangString MissingSwitch ${LANG_FARSI} "برای نوشتن config.ini هر دو ‎/TULMOID=‎ و ‎/TOKEN=‎ لازم است. چیزی نصب نشد."
LangString MissingSwitch ${LANG_ENGLISH} "Writing config.ini takes both /TULMOID= and /TOKEN=. Nothing was installed."
LangString TwiceGiven ${LANG_FARSI} "‎$R1‎ بیش از یک بار آمده یا گیومه آن بسته نشده است. چیزی نصب نشد."
LangString TwiceGiven ${LANG_ENGLISH} "$R1 is given more than once, or its quote is not closed. Nothing was installed."
LangString LongCommandLine ${LANG_FARSI} "خط فرمان نصب بیش از اندازه بلند است. چیزی نصب نشد."
LangString LongCommandLine ${LANG_ENGLISH} "The installer's command line is too long. Nothing was installed."
LangString ConfigUnwritable ${LANG_FARSI} "نوشتن config.ini در این پوشه ممکن نشد:$\r$\n$INSTDIR"
LangString ConfigUnwritable ${LANG_ENGLISH} "config.ini could not be written in this folder:$\r$\n$INSTDIR"

Var Params      ; the installer's command line after its own name
Var CfgGiven    ; 1: deployment switches given
Var CfgTulmoId  ; values to write, ASCII digits; empty: not given
Var CfgPcNumber
Var CfgReportId
Var CfgToken
Var Reconfigure ; 1: /RECONFIGURE
Var RunAgent    ; 1: "Run" starts ticked on the finish page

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

; A refused switch: its English reason into the setup log for the IT helper, the message in the
; install's language on screen (not under /S), and nothing installed.
!macro RefuseSwitch LOGTEXT MESSAGE
  Push `${LOGTEXT}`
  Call AppendSetupLog
  MessageBox MB_OK|MB_ICONSTOP "${MESSAGE}" /SD IDOK
  SetErrorLevel 3
  Quit
!macroend

Function AppendSetupLog
  Exch $0
  Push $1
  ClearErrors
  FileOpen $1 "${SETUP_LOG}" a
  ${IfNot} ${Errors}
    FileSeek $1 0 END
    FileWrite $1 "refused: $0$\r$\n"
    FileClose $1
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd

; Appends a line to install.log in the install folder. Never given the token.
Function AppendInstallLog
  Exch $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  Push $7
  ${GetTime} "" "L" $2 $3 $4 $5 $6 $7 $1
  ClearErrors
  FileOpen $1 "$INSTDIR\install.log" a
  ${IfNot} ${Errors}
    FileSeek $1 0 END
    FileWrite $1 "$4-$3-$2 $6:$7 $0$\r$\n"
    FileClose $1
  ${EndIf}
  Pop $7
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!define InstallLog `!insertmacro InstallLog`
!macro InstallLog TEXT
  Push `${TEXT}`
  Call AppendInstallLog
!macroend

; Finds the switch named $R1 ("/TOKEN=") in $Params, at the start of a word. Its value runs to the
; next blank, or between quotes (around the value or around the whole word). NSIS's GetOptions
; is not used: it ends a value at any "/", which would cut a token short without a word.
; Out: $R2 0 not given, 1 given (value in $R0), 2 given twice or with a quote left open.
Function FindSwitch
  Push $1 ; position
  Push $2 ; piece
  Push $3 ; the name's length
  Push $4 ; the closing quote, or empty
  Push $5 ; position in the value
  StrLen $3 $R1
  StrCpy $R2 0
  StrCpy $R0 ""
  StrCpy $1 0
  ${Do}
    StrCpy $2 $Params $3 $1
    ${If} $2 == ""
      ${Break}
    ${EndIf}
    ${If} $2 == $R1
      StrCpy $4 "-" ; not at a word's start
      ${If} $1 = 0
        StrCpy $4 ""
      ${Else}
        IntOp $5 $1 - 1
        StrCpy $2 $Params 1 $5
        ${If} $2 == " "
        ${OrIf} $2 == "$\t"
          StrCpy $4 ""
        ${ElseIf} $2 == '"'
          StrCpy $4 '"'
        ${EndIf}
      ${EndIf}
      ${If} $4 != "-"
        ${If} $R2 <> 0
          StrCpy $R2 2
          ${Break}
        ${EndIf}
        IntOp $5 $1 + $3
        StrCpy $2 $Params 1 $5
        ${If} $4 == ""
        ${AndIf} $2 == '"'
          StrCpy $4 '"'
          IntOp $5 $5 + 1
        ${EndIf}
        StrCpy $R0 ""
        StrCpy $R2 1
        ${Do}
          StrCpy $2 $Params 1 $5
          ${If} $2 == ""
            ${If} $4 != ""
              StrCpy $R2 2
            ${EndIf}
            ${Break}
          ${EndIf}
          ${If} $4 == ""
            ${If} $2 == " "
            ${OrIf} $2 == "$\t"
              ${Break}
            ${EndIf}
          ${ElseIf} $2 == $4
            ${Break}
          ${EndIf}
          StrCpy $R0 "$R0$2"
          IntOp $5 $5 + 1
        ${Loop}
        ${If} $R2 = 2
          ${Break}
        ${EndIf}
      ${EndIf}
    ${EndIf}
    IntOp $1 $1 + 1
  ${Loop}
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
FunctionEnd

; $R0: a number as typed, in ASCII, Persian or Arabic-Indic digits (as the program reads them).
; Out: $R0 in ASCII digits without leading zeros, or empty when it is not a whole number from 0
; to 2147483647 (the largest value config.ini's integers hold).
Function NormalizeNumber
  Push $1 ; position
  Push $2 ; character
  Push $3 ; digits so far
  Push $4 ; digit
  Push $5 ; candidate
  StrCpy $3 ""
  StrCpy $1 0
  ${Do}
    StrCpy $2 $R0 1 $1
    ${If} $2 == ""
      ${Break}
    ${EndIf}
    StrCpy $4 ""
    ${ForEach} $5 0 9 + 1
      StrCpy $R9 "0123456789" 1 $5
      StrCpy $R8 "۰۱۲۳۴۵۶۷۸۹" 1 $5
      StrCpy $R7 "٠١٢٣٤٥٦٧٨٩" 1 $5
      ${If} $2 S== $R9
      ${OrIf} $2 S== $R8
      ${OrIf} $2 S== $R7
        StrCpy $4 $5
        ${Break}
      ${EndIf}
    ${Next}
    ${If} $4 == ""
      StrCpy $3 ""
      StrCpy $R0 "x" ; not a digit
      ${Break}
    ${EndIf}
    ${If} $3 == "0"
      StrCpy $3 ""
    ${EndIf}
    StrCpy $3 "$3$4"
    IntOp $1 $1 + 1
  ${Loop}
  ${If} $R0 == "x"
  ${OrIf} $1 = 0
    StrCpy $R0 ""
  ${Else}
    StrCpy $R0 $3
    StrLen $2 $R0
    ${If} $2 > 10
      StrCpy $R0 ""
    ${ElseIf} $2 = 10
      ; Digit by digit against the largest: NSIS's own integers are 32-bit.
      ${ForEach} $1 0 9 + 1
        StrCpy $4 $R0 1 $1
        StrCpy $5 "2147483647" 1 $1
        ${If} $4 < $5
          ${Break}
        ${ElseIf} $4 > $5
          StrCpy $R0 ""
          ${Break}
        ${EndIf}
      ${Next}
    ${EndIf}
  ${EndIf}
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
FunctionEnd

; $R0: a token as typed. Out: error flag set when config.ini can't hold it as one value that reads
; back unchanged: it must be one word of printable ASCII (the program reads a file without a byte
; order mark in the ANSI code page), with no quotes (stripped on reading), no backslash (a quote
; escaped on the command line would end up in it), no [ ] or ; (a section or comment to a
; reader), and not the placeholder the program asks to replace. An = is kept: a value is read
; from the first = of its line on, so a token padded with = (base64) reads back whole.
Function CheckToken
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  StrCpy $5 "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!#$$%&()*+,-./:<=>?@^_`{|}~"
  StrLen $6 $5
  IntOp $6 $6 - 1
  StrLen $1 $R0
  IntOp $1 $1 - 1
  ClearErrors
  ${If} $1 < 0
  ${OrIf} $R0 S== "${DEFAULT_TOKEN}"
    SetErrors
  ${Else}
    ${ForEach} $2 0 $1 + 1
      StrCpy $3 $R0 1 $2
      StrCpy $4 0
      ${ForEach} $R9 0 $6 + 1
        StrCpy $R8 $5 1 $R9
        ${If} $3 S== $R8
          StrCpy $4 1
          ${Break}
        ${EndIf}
      ${Next}
      ${If} $4 = 0
        ${Break}
      ${EndIf}
    ${Next}
    ${If} $4 = 0
      SetErrors
    ${EndIf}
  ${EndIf}
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
FunctionEnd

; Reads /TULMOID= /PCNUMBER= /REPORTID= /TOKEN= /RECONFIGURE; refuses and quits on a bad one.
Function ReadDeploySwitches
  StrCpy $CfgGiven 0
  StrCpy $Reconfigure 0
  ${GetParameters} $Params
  ; A line at the length of NSIS's strings may have been cut: none of it is trusted.
  !define /math _LONGEST_PARAMS ${NSIS_MAX_STRLEN} - 2
  StrLen $0 $Params
  ${If} $0 >= ${_LONGEST_PARAMS}
    !insertmacro RefuseSwitch "the command line is longer than the installer reads" "$(LongCommandLine)"
  ${EndIf}

  StrCpy $R1 "/RECONFIGURE"
  Call FindSwitch
  ${If} $R2 = 1
  ${AndIf} $R0 == ""
    StrCpy $Reconfigure 1
  ${EndIf}

  ; Minimum of each number: customer and client numbers start at 1, a report id may be 0.
  !macro _ReadNumberSwitch NAME MIN VAR
    StrCpy $R1 "${NAME}"
    StrCpy $R3 ${MIN}
    StrCpy ${VAR} ""
    Call FindSwitch
    ${If} $R2 = 2
      !insertmacro RefuseSwitch "${NAME} given twice or with an open quote" "$(TwiceGiven)"
    ${ElseIf} $R2 = 1
      StrCpy $CfgGiven 1
      Call NormalizeNumber
      ${If} $R0 == ""
      ${OrIf} $R0 < ${MIN}
        !insertmacro RefuseSwitch "${NAME} is not a whole number from ${MIN} to 2147483647" "$(BadNumber)"
      ${EndIf}
      StrCpy ${VAR} $R0
    ${EndIf}
  !macroend
  !insertmacro _ReadNumberSwitch "/TULMOID=" 1 $CfgTulmoId
  !insertmacro _ReadNumberSwitch "/PCNUMBER=" 1 $CfgPcNumber
  !insertmacro _ReadNumberSwitch "/REPORTID=" 0 $CfgReportId

  StrCpy $R1 "/TOKEN="
  StrCpy $CfgToken ""
  Call FindSwitch
  ${If} $R2 = 2
    !insertmacro RefuseSwitch "/TOKEN= given twice or with an open quote" "$(TwiceGiven)"
  ${ElseIf} $R2 = 1
    StrCpy $CfgGiven 1
    Call CheckToken
    ${If} ${Errors}
      !insertmacro RefuseSwitch "/TOKEN= is not a client token config.ini can hold" "$(BadToken)"
    ${EndIf}
    StrCpy $CfgToken $R0
  ${EndIf}

  ${If} $CfgGiven = 1
    ${If} $CfgTulmoId == ""
    ${OrIf} $CfgToken == ""
      !insertmacro RefuseSwitch "/TULMOID= and /TOKEN= are both needed" "$(MissingSwitch)"
    ${EndIf}
  ${EndIf}
FunctionEnd

; Writes the deployment switches into config.ini. A new file gets the program's own default file
; with the given values (written through the same profile functions, key by key in its order);
; an existing one is left alone unless /RECONFIGURE, and then only the given keys change, in
; their places, beside the shop's other keys and sections.
Function WriteConfig
  ${If} $CfgGiven <> 1
    Return
  ${EndIf}
  StrCpy $0 "$INSTDIR\config.ini"
  ${If} ${FileExists} $0
    ${If} $Reconfigure <> 1
      ${InstallLog} "config.ini kept as it was: it exists already (/RECONFIGURE replaces its values)"
      Return
    ${EndIf}
    StrCpy $1 "changed"
  ${Else}
    StrCpy $1 "written"
    ${If} $CfgPcNumber == ""
      StrCpy $CfgPcNumber 1
    ${EndIf}
    ${If} $CfgReportId == ""
      StrCpy $CfgReportId 0
    ${EndIf}
  ${EndIf}
  ClearErrors
  WriteINIStr $0 "Client" "TulmoId" $CfgTulmoId
  ${If} $CfgPcNumber != ""
    WriteINIStr $0 "Client" "PcNumber" $CfgPcNumber
  ${EndIf}
  ${If} $CfgReportId != ""
    WriteINIStr $0 "Client" "ReportId" $CfgReportId
  ${EndIf}
  WriteINIStr $0 "Client" "ClientToken" $CfgToken
  ${If} ${Errors}
    ${InstallLog} "config.ini could not be written"
    MessageBox MB_OK|MB_ICONSTOP "$(ConfigUnwritable)" /SD IDOK
    SetErrorLevel 4
    Return
  ${EndIf}
  FlushINI $0 ; its own result says nothing of the file (false under Wine)
  ${InstallLog} "config.ini $1: TulmoId=$CfgTulmoId PcNumber=$CfgPcNumber ReportId=$CfgReportId and the given token"
FunctionEnd

; "Run" starts ticked only when config.ini holds a client token of the shop's: with none, or the
; placeholder, the program would only open its setup window.
Function DecideRunAgent
  StrCpy $RunAgent 0
  ClearErrors
  ReadINIStr $0 "$INSTDIR\config.ini" "Client" "ClientToken"
  ${If} ${Errors}
    ${InstallLog} "run after install: unticked (config.ini holds no client token)"
  ${ElseIf} $0 == ""
    ${InstallLog} "run after install: unticked (config.ini holds no client token)"
  ${ElseIf} $0 S== "${DEFAULT_TOKEN}"
    ${InstallLog} "run after install: unticked (config.ini holds the placeholder token)"
  ${Else}
    StrCpy $RunAgent 1
    ${InstallLog} "run after install: ticked (config.ini holds a client token)"
  ${EndIf}
FunctionEnd

; Dialog units of the finish page into pixels: $R0 in, $R0 out.
Function FinishPageUnits
  Push $1
  System::Call '*(i 0, i $R0, i 0, i 0) p .r1'
  System::Call 'user32::MapDialogRect(p $mui.FinishPage, p r1)'
  System::Call '*$1(i, i .R0, i, i)'
  System::Free $1
  Pop $1
FunctionEnd

; Moves control $R1 to the top $R0 (dialog units), keeping its side and size.
Function FinishPageMoveTo
  Push $1
  Push $2
  Call FinishPageUnits
  System::Call '*(i 0, i 0, i 0, i 0) p .r1'
  System::Call 'user32::GetWindowRect(p $R1, p r1)'
  System::Call 'user32::MapWindowPoints(p 0, p $mui.FinishPage, p r1, i 2)'
  System::Call '*$1(i .r2, i, i, i)'
  System::Free $1
  System::Call 'user32::SetWindowPos(p $R1, p 0, i r2, i R0, i 0, i 0, i 0x15)' ; no size, z-order, activation
  Pop $2
  Pop $1
FunctionEnd

; The page keeps a fixed 60-unit box for the text above its two check boxes and leaves the lower
; part of the page empty: the text gets that room, the check boxes go below it.
Function FinishPageShow
  ${If} $RunAgent <> 1
    SendMessage $mui.FinishPage.Run ${BM_SETCHECK} 0 0
  ${EndIf}
  Push $1
  Push $2
  ; Text from 45 to 150 units, the check boxes at 155 and 172 (the page is 193 units high).
  StrCpy $R0 105
  Call FinishPageUnits
  System::Call '*(i 0, i 0, i 0, i 0) p .r1'
  System::Call 'user32::GetWindowRect(p $mui.FinishPage.Text, p r1)'
  System::Call '*$1(i .r2, i, i .r3, i)'
  System::Free $1
  IntOp $2 $3 - $2
  System::Call 'user32::SetWindowPos(p $mui.FinishPage.Text, p 0, i 0, i 0, i r2, i R0, i 0x16)' ; no move
  StrCpy $R1 $mui.FinishPage.Run
  StrCpy $R0 155
  Call FinishPageMoveTo
  StrCpy $R1 $mui.FinishPage.ShowReadme
  StrCpy $R0 172
  Call FinishPageMoveTo
  Pop $2
  Pop $1
FunctionEnd

; The language chosen in .onInit is put to use only when it returns: a box shown there would speak
; the system's language. So with a window the checks wait for it; silently (no box) they run at once.
Function .onInit
  SetShellVarContext current
  !insertmacro MUI_LANGDLL_DISPLAY
  ${If} ${Silent}
    Call CheckBeforeInstall
  ${EndIf}
FunctionEnd

Function CheckBeforeInstall
  !insertmacro AbortWhileAgentRuns
  Call ReadDeploySwitches
FunctionEnd

Function un.onInit
  SetShellVarContext current
  !insertmacro MUI_UNGETLANGUAGE
  ${If} ${Silent}
    Call un.CheckBeforeUninstall
  ${EndIf}
FunctionEnd

Function un.CheckBeforeUninstall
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
  ${InstallLog} "installed ${PRODUCT} ${VERSION}, language $LANGUAGE"
  Call WriteConfig
  Call DecideRunAgent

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
  ; The uninstaller speaks the install's language. MUI saves it only when the install's pages
  ; are left, which a silent install never shows.
  WriteRegStr HKCU "${UNINSTALL_KEY}" "${MUI_LANGDLL_REGISTRY_VALUENAME}" $LANGUAGE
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
  Delete "$INSTDIR\install.log"
  ; Only when nothing of the shop's is left in it.
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
