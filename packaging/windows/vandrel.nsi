; The game's installer for Windows, for one user and without administrator rights: the licence,
; a choice of Start-menu entries (the game and its README) and a desktop shortcut, the folder,
; then the files, an entry among the installed programs with its size, and an uninstaller; at
; the end the game can be started at once. A game left running is closed first, since Windows
; lets no running program's file be replaced. makensis is given VERSION, FOLDER (the portable
; folder's files), ICON and OUTFILE, and WEBRTC_LIBRARY, the file name of the library that
; meeting by a code loads, where the build has one.
; A 64-bit installer, as the game is a 64-bit program.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include FileFunc.nsh
!include LogicLib.nsh
!include MUI2.nsh
!include nsDialogs.nsh
!include WinMessages.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vandrel"
!define MENU_FOLDER "$SMPROGRAMS\Vandrel"
!define DEVELOPERS "The Vandrel developers"
; Every window SDL opens has this class; the game's titles all begin with its name.
!define GAME_WINDOW_CLASS "SDL_app"
!define GAME_TITLE "Vandrel"
; How long a game that was asked to close has to end, in steps of a tenth of a second.
!define CLOSE_STEPS 100

Name "Vandrel"
BrandingText "Vandrel ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Vandrel"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Vandrel"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "CompanyName" "${DEVELOPERS}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "Vandrel installer"
VIAddVersionKey "LegalCopyright" "${DEVELOPERS}"

Var StartMenuBox
Var DesktopBox
Var WantStartMenu
Var WantDesktop

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_LICENSEPAGE_TEXT_BOTTOM \
    "Vandrel is free software under this licence. Click I Agree to go on."
!define MUI_FINISHPAGE_RUN "$INSTDIR\vandrel.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Run Vandrel"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README.txt"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Show the README: keys, settings and online play"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED

!insertmacro MUI_PAGE_LICENSE "${FOLDER}/LICENSE.txt"
Page custom ShortcutsPage ShortcutsPageLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The installer and the uninstaller each close a running game before they touch its files.
!macro CLOSE_RUNNING_GAME prefix
; Asks each of the game's windows to close, as its close button does.
Function ${prefix}AskGameWindowsToClose
  StrCpy $1 0
  ${Do}
    FindWindow $1 "${GAME_WINDOW_CLASS}" "" 0 $1
    ${If} $1 = 0
      ${Break}
    ${EndIf}
    System::Call 'user32::GetWindowTextW(p r1, w .r2, i ${NSIS_MAX_STRLEN}) i'
    StrCpy $2 $2 7
    ${If} $2 == "${GAME_TITLE}"
      SendMessage $1 ${WM_CLOSE} 0 0 /TIMEOUT=2000
    ${EndIf}
  ${Loop}
FunctionEnd

; Sets $0 to 1 while the installed program cannot be opened for writing: a running program's
; file is locked.
Function ${prefix}GameIsRunning
  StrCpy $0 0
  ${If} ${FileExists} "$INSTDIR\vandrel.exe"
    ClearErrors
    FileOpen $1 "$INSTDIR\vandrel.exe" a
    ${If} ${Errors}
      StrCpy $0 1
    ${Else}
      FileClose $1
    ${EndIf}
  ${EndIf}
FunctionEnd

; Closes a running game once the player agrees (a silent run agrees), waiting for it to end;
; one that will not end is the player's to close, or the run stops.
Function ${prefix}CloseRunningGame
  Call ${prefix}GameIsRunning
  ${If} $0 = 1
    MessageBox MB_OKCANCEL|MB_ICONEXCLAMATION \
        "Vandrel is running. OK closes it (a game in progress ends there); Cancel stops here." \
        /SD IDOK IDOK close
    Abort "Vandrel is still running."
    close:
    Call ${prefix}AskGameWindowsToClose
  ${EndIf}
  StrCpy $3 0
  ${DoWhile} $0 = 1
    Sleep 100
    Call ${prefix}GameIsRunning
    IntOp $3 $3 + 1
    ${If} $0 = 1
    ${AndIf} $3 >= ${CLOSE_STEPS}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
          "Vandrel did not close. Close it, then click Retry." /SD IDCANCEL IDRETRY again
      Abort "Vandrel is still running."
      again:
      StrCpy $3 0
    ${EndIf}
  ${Loop}
FunctionEnd
!macroend
!insertmacro CLOSE_RUNNING_GAME ""
!insertmacro CLOSE_RUNNING_GAME "un."

Function .onInit
  StrCpy $WantStartMenu ${BST_CHECKED}
  StrCpy $WantDesktop ${BST_CHECKED}
FunctionEnd

Function ShortcutsPage
  !insertmacro MUI_HEADER_TEXT "Shortcuts" "Choose where Vandrel can be started from."
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateCheckbox} 0 0 100% 12u "Start-menu entries: Vandrel and its README"
  Pop $StartMenuBox
  ${NSD_SetState} $StartMenuBox $WantStartMenu
  ${NSD_CreateCheckbox} 0 20u 100% 12u "A Vandrel shortcut on the desktop"
  Pop $DesktopBox
  ${NSD_SetState} $DesktopBox $WantDesktop
  nsDialogs::Show
FunctionEnd

Function ShortcutsPageLeave
  ${NSD_GetState} $StartMenuBox $WantStartMenu
  ${NSD_GetState} $DesktopBox $WantDesktop
FunctionEnd

Section
  SetShellVarContext current
  Call CloseRunningGame
  SetOutPath "$INSTDIR"
  File "${FOLDER}/vandrel.exe"
  File "${FOLDER}/hitwall.wav"
  File "${FOLDER}/bang.wav"
  File "${FOLDER}/LICENSE.txt"
  File "${FOLDER}/README.txt"
  File "${FOLDER}/DejaVuSans.ttf"
  File "${FOLDER}/DejaVuSans-LICENSE.txt"
!ifdef WEBRTC_LIBRARY
  File "${FOLDER}/${WEBRTC_LIBRARY}"
!endif
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ; The entry of versions that made one, on its own, is replaced by the folder.
  Delete "$SMPROGRAMS\Vandrel.lnk"
  ; Shortcuts not chosen this time are taken away, should an earlier install have made them.
  ${If} $WantStartMenu == ${BST_CHECKED}
    CreateDirectory "${MENU_FOLDER}"
    CreateShortcut "${MENU_FOLDER}\Vandrel.lnk" "$INSTDIR\vandrel.exe"
    CreateShortcut "${MENU_FOLDER}\Vandrel README.lnk" "$INSTDIR\README.txt"
  ${Else}
    Call RemoveMenuFolder
  ${EndIf}
  ${If} $WantDesktop == ${BST_CHECKED}
    CreateShortcut "$DESKTOP\Vandrel.lnk" "$INSTDIR\vandrel.exe"
  ${Else}
    Delete "$DESKTOP\Vandrel.lnk"
  ${EndIf}
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Vandrel"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${DEVELOPERS}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\vandrel.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

!macro REMOVE_MENU_FOLDER prefix
Function ${prefix}RemoveMenuFolder
  Delete "${MENU_FOLDER}\Vandrel.lnk"
  Delete "${MENU_FOLDER}\Vandrel README.lnk"
  RMDir "${MENU_FOLDER}"
FunctionEnd
!macroend
!insertmacro REMOVE_MENU_FOLDER ""
!insertmacro REMOVE_MENU_FOLDER "un."

Section "Uninstall"
  SetShellVarContext current
  Call un.CloseRunningGame
  Call un.RemoveMenuFolder
  Delete "$SMPROGRAMS\Vandrel.lnk"
  Delete "$DESKTOP\Vandrel.lnk"
  Delete "$INSTDIR\vandrel.exe"
  Delete "$INSTDIR\hitwall.wav"
  Delete "$INSTDIR\bang.wav"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\DejaVuSans.ttf"
  Delete "$INSTDIR\DejaVuSans-LICENSE.txt"
!ifdef WEBRTC_LIBRARY
  Delete "$INSTDIR\${WEBRTC_LIBRARY}"
!endif
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
