; The Windows installer, made by scripts/package-windows.sh (makensis from Debian's nsis): puts
; the programs and their documents under Program Files and that folder on the system PATH; when
; the build has the GUI, a Start menu entry and, if asked, a desktop shortcut. The uninstaller
; takes all of it away again.
; Defines: VERSION, FILES (an include of File lines), REMOVE (one of Delete lines), OUTFILE,
; LICENSE (the licence page's text, CR LF lines); GUI when tessaron.exe is among the files.
; Options: /S installs silently, /DESKTOP adds the desktop shortcut, /D=C:\Folder (the last one)
; names the folder.
Unicode true
Target amd64-unicode
!include LogicLib.nsh
!include x64.nsh
!include StrFunc.nsh
!include WinMessages.nsh
!include FileFunc.nsh
!include Sections.nsh
${StrStr}
${UnStrRep}

!define ENVIRONMENT 'HKLM "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"'
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tessaron"
!define STARTMENU "$SMPROGRAMS\Tessaron"

Name "Tessaron ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Tessaron"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
LicenseData "${LICENSE}"
; The MIT licence asks for no acceptance: the page informs, and its button goes on.
LicenseText "Tessaron is free software under the MIT licence. The notices of the third-party software in its programs are installed beside them (THIRD_PARTY_NOTICES.txt)." "&Next >"

Page license
!ifdef GUI
Page components
!endif
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Programs and Start menu" SecPrograms
  SectionIn RO
  SetOutPath "$INSTDIR"
  !include "${FILES}"
  SetOutPath "$INSTDIR"  ; the shortcuts' working folder
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Tessaron ${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Tessaron developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
!ifdef GUI
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tessaron.exe"
  CreateDirectory "${STARTMENU}"
  CreateShortCut "${STARTMENU}\Tessaron.lnk" "$INSTDIR\tessaron.exe"
  CreateShortCut "${STARTMENU}\Uninstall Tessaron.lnk" "$INSTDIR\uninstall.exe"
!endif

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

!ifdef GUI
; Off by default: the Start menu entry always comes, and an icon on every user's desktop (a
; shared service laptop, a silent roll-out to many machines) is clutter nobody asked for. The
; user ticks it on the components page; a silent install takes it with /DESKTOP.
Section /o "Desktop shortcut" SecDesktop
  SetOutPath "$INSTDIR"
  CreateShortCut "$DESKTOP\Tessaron.lnk" "$INSTDIR\tessaron.exe"
SectionEnd
!endif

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

  ; The shortcuts of any installer before, with the GUI or without.
  Delete "${STARTMENU}\Tessaron.lnk"
  Delete "${STARTMENU}\Uninstall Tessaron.lnk"
  RMDir "${STARTMENU}"
  Delete "$DESKTOP\Tessaron.lnk"

  ; Only the files the installer put there: the folder may hold the user's own.
  !include "${REMOVE}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR\docs\images"
  RMDir "$INSTDIR\docs"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd

; The shortcuts are for all users, as the programs are (Program Files, the system PATH).
Function .onInit
  SetRegView 64
  SetShellVarContext all
!ifdef GUI
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/DESKTOP" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecDesktop}
  ${EndIf}
!endif
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd
