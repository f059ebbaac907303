; lintara.nsi - the installer of lintara for Windows: per user, without rights of an
; administrator, with a Start-menu entry and an uninstaller.
;   makensis -DVERSION=1.0.0.1 -DEXE=lintara.exe -DICON=lintara.ico -DOUTFILE=setup.exe lintara.nsi
; A 64-bit installer for the 64-bit program (and wine64 runs it without a 32-bit wine).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!ifndef VERSION | EXE | ICON | OUTFILE
  !error "VERSION, EXE, ICON and OUTFILE must be defined"
!endif

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Lintara"

Name "Lintara"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
; The user's own program folder: writable without elevation.
InstallDir "$LOCALAPPDATA\Programs\Lintara"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show

VIProductVersion "${VERSION}"
VIAddVersionKey /LANG=2052 "ProductName" "Lintara"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "FileDescription" "Lintara ${VERSION} 安装程序"
VIAddVersionKey /LANG=2052 "LegalCopyright" ""

LoadLanguageFile "${NSISDIR}\Contrib\Language files\SimpChinese.nlf"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  SetShellVarContext current
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

Section "Lintara"
  SetOutPath "$INSTDIR"
  File "/oname=lintara.exe" "${EXE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\Lintara.lnk" "$INSTDIR\lintara.exe" "" "$INSTDIR\lintara.exe" 0

  ; Listed under the user's installed programs.
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Lintara"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\lintara.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\Lintara.lnk"
  Delete "$INSTDIR\lintara.exe"
  ; This runs from a copy of uninstall.exe that the original started just before it exits: on
  ; a busy machine the original is still running here and cannot be deleted yet. Up to 10 s.
  StrCpy $0 0
  retry_uninstaller:
    Delete "$INSTDIR\uninstall.exe"
    IfFileExists "$INSTDIR\uninstall.exe" 0 uninstaller_gone
    IntOp $0 $0 + 1
    IntCmp $0 100 uninstaller_gone
    Sleep 100
    Goto retry_uninstaller
  uninstaller_gone:
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
