; The game's installer for Windows, for one user and without administrator rights: the game
; goes into the user's own programs folder, with a Start-menu entry, an entry among the
; installed programs, and an uninstaller. makensis is given VERSION, FOLDER (the portable
; folder's files), ICON and OUTFILE.
; A 64-bit installer, as the game is a 64-bit program.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vandrel"

Name "Vandrel"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$LOCALAPPDATA\Programs\Vandrel"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Vandrel"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "Vandrel installer"
VIAddVersionKey "LegalCopyright" "The Vandrel developers"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "${FOLDER}/vandrel.exe"
  File "${FOLDER}/hitwall.wav"
  File "${FOLDER}/bang.wav"
  File "${FOLDER}/LICENSE.txt"
  File "${FOLDER}/DejaVuSans.ttf"
  File "${FOLDER}/DejaVuSans-LICENSE.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\Vandrel.lnk" "$INSTDIR\vandrel.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Vandrel"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "The Vandrel developers"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\vandrel.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  Delete "$SMPROGRAMS\Vandrel.lnk"
  Delete "$INSTDIR\vandrel.exe"
  Delete "$INSTDIR\hitwall.wav"
  Delete "$INSTDIR\bang.wav"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\DejaVuSans.ttf"
  Delete "$INSTDIR\DejaVuSans-LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
