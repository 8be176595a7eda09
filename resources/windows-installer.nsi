; The Windows installer: the three programs and README.txt in one folder,
; Start menu entries, and an entry in Apps that removes all of it again.
; Made by scripts/make-windows-installer.sh, which gives the defines:
;   VZ_VERSION (3.1), VZ_VERSION_FULL (3.1.0.0), VZ_OUTFILE, VZ_ICON,
;   VZ_TOOLBOX_EXE, VZ_SIM_EXE, VZ_CLI_EXE, VZ_README, VZ_SIGN (a command
;   that signs the file given after it) when the release is signed, and
;   VZ_COMPRESSOR when not the default.
;
; For the owner alone by default, without administrator rights, into
; %LOCALAPPDATA%\Programs\vuzuzod-toolbox. /ALLUSERS installs for everyone
; on the computer into Program Files (asking Windows for an administrator
; when the installer has none). /S installs silently, /D=FOLDER elsewhere.

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
; Half the size of zlib's; the tests, which only install it, take zlib
; for its speed (VZ_COMPRESSOR).
!ifndef VZ_COMPRESSOR
  !define VZ_COMPRESSOR "/SOLID lzma"
!endif
SetCompressor ${VZ_COMPRESSOR}

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define VZ_PRODUCT "vuzuzod-toolbox"
!define VZ_PUBLISHER "Korvante"
!define VZ_UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\vuzuzod-toolbox"
!define VZ_MENU_FOLDER "$SMPROGRAMS\vuzuzod-toolbox"
!define VZ_TRY_FOLDER "$SMPROGRAMS\vuzuzod-toolbox\Try without a device"
!define VZ_SIM_ENTRY "vuzuzod-toolbox (simulated)"

!ifdef VZ_SIGN
  ; The installer once written, and the uninstaller before it is packed in.
  !finalize '${VZ_SIGN} "%1"' = 0
  !uninstfinalize '${VZ_SIGN} "%1"' = 0
!endif

Name "${VZ_PRODUCT} ${VZ_VERSION}"
OutFile "${VZ_OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\vuzuzod-toolbox"
BrandingText "${VZ_PRODUCT} ${VZ_VERSION}"

VIProductVersion "${VZ_VERSION_FULL}"
VIFileVersion "${VZ_VERSION_FULL}"
VIAddVersionKey /LANG=1033 "ProductName" "${VZ_PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${VZ_PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (C) 2026 ${VZ_PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${VZ_PRODUCT} ${VZ_VERSION} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VZ_VERSION_FULL}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VZ_VERSION}"

Var AllUsers
Var ForWhom

!define MUI_ICON "${VZ_ICON}"
!define MUI_UNICON "${VZ_ICON}"
!define MUI_ABORTWARNING
!define MUI_WELCOMEPAGE_TEXT "This installs ${VZ_PRODUCT} ${VZ_VERSION}: the program that upgrades the firmware and point database of a VUZUZOD and reads, writes and erases its user points.$\r$\n$\r$\n$ForWhom$\r$\n$\r$\nThe VUZUZOD needs no driver."
!define MUI_FINISHPAGE_TEXT "${VZ_PRODUCT} ${VZ_VERSION} is installed.$\r$\n$\r$\nStart it from the Start menu: $\"${VZ_PRODUCT}$\". To try it without a device, start $\"${VZ_SIM_ENTRY}$\" from its folder $\"Try without a device$\".$\r$\n$\r$\nApps in Windows' settings removes it again."
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; For everyone: an administrator is needed. Without one, the same program
; is started again through Windows' consent prompt and waited for; what it
; did is read back from the registry, so that the exit code and the words
; say what happened, not what was asked for.
!macro VZ_ALL_USERS_MODE UN
  StrCpy $AllUsers 0
  ${${UN}GetParameters} $R0
  ClearErrors
  ${${UN}GetOptions} $R0 "/ALLUSERS" $R1
  ${If} ${Errors}
    SetShellVarContext current
  ${Else}
    StrCpy $AllUsers 1
    SetShellVarContext all
    UserInfo::GetAccountType
    Pop $R1
    ${If} $R1 != "Admin"
      ClearErrors
      ExecShellWait "runas" "$EXEPATH" "$R0"
      ${If} ${Errors}
        MessageBox MB_ICONSTOP|MB_OK "Installing or removing ${VZ_PRODUCT} for all users needs an administrator, and Windows did not give one. Nothing was changed." /SD IDOK
        SetErrorLevel 5
        Quit
      ${EndIf}
      ClearErrors
      ReadRegStr $R1 HKLM "${VZ_UNINSTALL_KEY}" "DisplayVersion"
      !if "${UN}" == "un."
        ${If} ${Errors}
          SetErrorLevel 0
        ${Else}
          SetErrorLevel 1
        ${EndIf}
      !else
        ${If} $R1 == "${VZ_VERSION}"
          SetErrorLevel 0
        ${Else}
          SetErrorLevel 1
        ${EndIf}
      !endif
      Quit
    ${EndIf}
  ${EndIf}
!macroend

Function .onInit
  ; /D= given, or else the folder of an earlier install, else the default
  ; for the mode (read before the mode changes what $LOCALAPPDATA is).
  SetShellVarContext current
  StrCpy $R9 0
  ${If} $INSTDIR == "$LOCALAPPDATA\Programs\vuzuzod-toolbox"
    StrCpy $R9 1
  ${EndIf}
  !insertmacro VZ_ALL_USERS_MODE ""
  ${If} $AllUsers == 1
    StrCpy $ForWhom "It installs for everyone on this computer."
  ${Else}
    StrCpy $ForWhom "It installs for you alone and needs no administrator. To install for everyone on this computer, start the installer with /ALLUSERS."
  ${EndIf}
  ${If} $R9 == 1
    ReadRegStr $R1 SHCTX "${VZ_UNINSTALL_KEY}" "InstallLocation"
    ${If} $R1 != ""
      StrCpy $INSTDIR $R1
    ${ElseIf} $AllUsers == 1
      StrCpy $INSTDIR "$PROGRAMFILES64\vuzuzod-toolbox"
    ${EndIf}
  ${EndIf}
FunctionEnd

Function un.onInit
  !insertmacro VZ_ALL_USERS_MODE "un."
FunctionEnd

; Windows lets no one write to a program that runs: $R2 becomes 1 then.
!macro VZ_CHECK_NOT_RUNNING NAME
  ${If} ${FileExists} "$INSTDIR\${NAME}"
    ClearErrors
    FileOpen $R3 "$INSTDIR\${NAME}" a
    ${If} ${Errors}
      StrCpy $R2 1
    ${Else}
      FileClose $R3
    ${EndIf}
  ${EndIf}
!macroend

Section
  ; A program that runs cannot be replaced: say so before anything changes.
  StrCpy $R2 0
  !insertmacro VZ_CHECK_NOT_RUNNING "vuzuzod-toolbox.exe"
  !insertmacro VZ_CHECK_NOT_RUNNING "vuzuzod-toolbox-sim.exe"
  !insertmacro VZ_CHECK_NOT_RUNNING "vuzuzod-cli.exe"
  ${If} $R2 == 1
    MessageBox MB_ICONSTOP|MB_OK "${VZ_PRODUCT} is running. Close it (and any vuzuzod-cli), then install again. Nothing was changed." /SD IDOK
    SetErrorLevel 1
    Abort
  ${EndIf}
  SetOutPath "$INSTDIR"
  File "/oname=vuzuzod-toolbox.exe" "${VZ_TOOLBOX_EXE}"
  File "/oname=vuzuzod-toolbox-sim.exe" "${VZ_SIM_EXE}"
  File "/oname=vuzuzod-cli.exe" "${VZ_CLI_EXE}"
  File "/oname=README.txt" "${VZ_README}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "${VZ_TRY_FOLDER}"
  CreateShortcut "${VZ_MENU_FOLDER}\${VZ_PRODUCT}.lnk" "$INSTDIR\vuzuzod-toolbox.exe" "" \
    "$INSTDIR\vuzuzod-toolbox.exe" 0 SW_SHOWNORMAL "" "Firmware, point database and user points of the VUZUZOD"
  CreateShortcut "${VZ_TRY_FOLDER}\${VZ_SIM_ENTRY}.lnk" "$INSTDIR\vuzuzod-toolbox-sim.exe" "" \
    "$INSTDIR\vuzuzod-toolbox-sim.exe" 0 SW_SHOWNORMAL "" "Every job against a simulated VUZUZOD: no real device is touched"

  ; Apps: written last, so that an install that failed on the way is not
  ; listed as installed.
  ${GetSize} "$INSTDIR" "/S=0K" $R0 $R1 $R2
  ${If} $AllUsers == 1
    StrCpy $R1 ' /ALLUSERS'
  ${Else}
    StrCpy $R1 ''
  ${EndIf}
  WriteRegStr SHCTX "${VZ_UNINSTALL_KEY}" "DisplayName" "${VZ_PRODUCT} ${VZ_VERSION}"
  WriteRegStr SHCTX "${VZ_UNINSTALL_KEY}" "DisplayVersion" "${VZ_VERSION}"
  WriteRegStr SHCTX "${VZ_UNINSTALL_KEY}" "Publisher" "${VZ_PUBLISHER}"
  WriteRegStr SHCTX "${VZ_UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\vuzuzod-toolbox.exe",0'
  WriteRegStr SHCTX "${VZ_UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${VZ_UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"$R1'
  WriteRegStr SHCTX "${VZ_UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S$R1'
  WriteRegDWORD SHCTX "${VZ_UNINSTALL_KEY}" "EstimatedSize" $R0
  WriteRegDWORD SHCTX "${VZ_UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${VZ_UNINSTALL_KEY}" "NoRepair" 1
SectionEnd


; Each file by name: the folder may hold files of the owner's (points saved
; beside the program), and those stay, with the folder around them.
Section "Uninstall"
  ; A program still running cannot be removed: then nothing is, and the
  ; owner is told, rather than an entry gone from Apps over files left.
  StrCpy $R2 0
  !insertmacro VZ_CHECK_NOT_RUNNING "vuzuzod-toolbox.exe"
  !insertmacro VZ_CHECK_NOT_RUNNING "vuzuzod-toolbox-sim.exe"
  !insertmacro VZ_CHECK_NOT_RUNNING "vuzuzod-cli.exe"
  ${If} $R2 == 1
    MessageBox MB_ICONSTOP|MB_OK "${VZ_PRODUCT} is still running. Close it (and any vuzuzod-cli), then remove it again. Nothing was removed." /SD IDOK
    SetErrorLevel 1
    Abort
  ${EndIf}
  Delete "$INSTDIR\vuzuzod-toolbox.exe"
  Delete "$INSTDIR\vuzuzod-toolbox-sim.exe"
  Delete "$INSTDIR\vuzuzod-cli.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  Delete "${VZ_MENU_FOLDER}\${VZ_PRODUCT}.lnk"
  Delete "${VZ_TRY_FOLDER}\${VZ_SIM_ENTRY}.lnk"
  RMDir "${VZ_TRY_FOLDER}"
  RMDir "${VZ_MENU_FOLDER}"

  DeleteRegKey SHCTX "${VZ_UNINSTALL_KEY}"
SectionEnd
