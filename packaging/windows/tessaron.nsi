; The Windows installer, made by scripts/package-windows.sh (makensis from Debian's nsis):
; puts the command-line programs and their documents under Program Files and that folder on the
; system PATH; the uninstaller takes both away again.
; Defines: VERSION, FILES (an include of File lines), REMOVE (one of Delete lines), OUTFILE.
Unicode true
Target amd64-unicode
!include LogicLib.nsh
!include x64.nsh
!include StrFunc.nsh
!include WinMessages.nsh
${StrStr}
${UnStrRep}

!define ENVIRONMENT 'HKLM "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"'
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tessaron"

Name "Tessaron ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Tessaron"
RequestExecutionLevel admin
SetCompressor /SOLID lzma

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  SetRegView 64
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "Tessaron"
  SetOutPath "$INSTDIR"
  !include "${FILES}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Tessaron ${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Tessaron developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"

  ; The installer's strings hold ${NSIS_MAX_STRLEN} characters: a longer PATH would come back
  ; cut, so it is left alone and the user told.
  ReadRegStr $0 ${ENVIRONMENT} "Path"
  StrLen $1 $0
  StrLen $2 "$INSTDIR"
  IntOp $1 $1 + $2
  ${StrStr} $3 ";$0;" ";$INSTDIR;"
  ${If} $3 != ""
    DetailPrint "$INSTDIR is on the PATH already"
  ${ElseIf} $1 >= ${NSIS_MAX_STRLEN}
    MessageBox MB_OK|MB_ICONEXCLAMATION "The system PATH is too long for this installer to change.$\nAdd $INSTDIR to it by hand." /SD IDOK
  ${Else}
    ${If} $0 == ""
      WriteRegExpandStr ${ENVIRONMENT} "Path" "$INSTDIR"
    ${Else}
      WriteRegExpandStr ${ENVIRONMENT} "Path" "$0;$INSTDIR"
    ${EndIf}
    SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
  ${EndIf}
SectionEnd

Section "Uninstall"
  ReadRegStr $0 ${ENVIRONMENT} "Path"
  StrLen $1 $0
  ${If} $1 < ${NSIS_MAX_STRLEN}
    ; Every entry that is the install folder goes, wherever it stands in the list.
    ${UnStrRep} $0 ";$0;" ";$INSTDIR;" ";"
    StrCpy $0 $0 "" 1
    StrCpy $0 $0 -1
    WriteRegExpandStr ${ENVIRONMENT} "Path" "$0"
    SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
  ${Else}
    MessageBox MB_OK|MB_ICONEXCLAMATION "The system PATH is too long for this uninstaller to change.$\nTake $INSTDIR out of it by hand." /SD IDOK
  ${EndIf}

  ; Only the files the installer put there: the folder may hold the user's own.
  !include "${REMOVE}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR\docs\images"
  RMDir "$INSTDIR\docs"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
