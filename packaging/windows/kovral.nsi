; The Windows setup program of KOVRAL 26.
;
; scripts/package.sh builds it with
;   makensis -DVERSION=x.y.z -DPROGRAM_DIR=<program folder> -DFILE_LIST=<files.nsh>
;            -DICON=<kovral.ico> -DOUTFILE=<setup.exe> kovral.nsi
; FILE_LIST holds one Delete line per installed file and one RMDir line per
; folder, deepest first: the uninstaller removes exactly what the setup program
; put there and never sweeps the folder, so nothing else in it is touched even
; when someone installed into a folder of their own (/D=C:\Games).
;
; The user's things live outside the program folder and are never touched by
; an install, an upgrade or an uninstall: %APPDATA%\FM26Visarro (wallet id,
; settings, logs), the face library Documents\VO26 DA Direv and the faces
; installed into the game's face packs.

Unicode true
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma

!macro _required NAME
    !ifndef ${NAME}
        !error "${NAME} is set by scripts/package.sh"
    !endif
!macroend
!insertmacro _required VERSION
!insertmacro _required PROGRAM_DIR
!insertmacro _required FILE_LIST
!insertmacro _required ICON
!insertmacro _required OUTFILE

!define APP_NAME "KOVRAL 26"
!define PUBLISHER "KOVRAL"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\KOVRAL 26"
!define UNINSTALLER "uninstall.exe"

Name "${APP_NAME}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${APP_NAME}"
; An upgrade goes where the earlier version went.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
BrandingText "${APP_NAME} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${APP_NAME}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${APP_NAME} setup"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}"

!include "MUI2.nsh"
!include "x64.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\kovral.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start ${APP_NAME}"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

!define KEPT_TEXT "Your own files stay where they are:$\r$\n- wallet id, settings and logs: %APPDATA%\FM26Visarro$\r$\n- saved faces: Documents\VO26 DA Direv$\r$\n- the faces installed into the game's face packs"

Function .onInit
    ${IfNot} ${RunningX64}
        MessageBox MB_OK|MB_ICONSTOP "${APP_NAME} needs 64-bit Windows." /SD IDOK
        Abort
    ${EndIf}
    SetRegView 64
FunctionEnd

Function un.onInit
    SetRegView 64
FunctionEnd

Section "${APP_NAME}" SecProgram
    SectionIn RO
    SetShellVarContext all

    ; An earlier version's uninstaller removes the files of that version (and
    ; only those) first, so files it had and this one has not do not linger.
    ; It runs in place (_?=) and is then deleted here.
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
    ${AndIf} ${FileExists} "$0\${UNINSTALLER}"
        DetailPrint "Removing the program files of the earlier version from $0"
        ExecWait '"$0\${UNINSTALLER}" /S /KEEPREGISTRATION _?=$0'
        Delete "$0\${UNINSTALLER}"
    ${EndIf}

    SetOutPath "$INSTDIR"
    File /r "${PROGRAM_DIR}\*.*"
    File "/oname=kovral.ico" "${ICON}"
    WriteUninstaller "$INSTDIR\${UNINSTALLER}"

    CreateShortcut "$SMPROGRAMS\${APP_NAME}.lnk" "$INSTDIR\kovral.exe" "" "$INSTDIR\kovral.ico" 0

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${APP_NAME}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kovral.ico"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    SectionGetSize ${SecProgram} $1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $1
SectionEnd

Section "Desktop shortcut" SecDesktop
    SetShellVarContext all
    CreateShortcut "$DESKTOP\${APP_NAME}.lnk" "$INSTDIR\kovral.exe" "" "$INSTDIR\kovral.ico" 0
SectionEnd

Section "Uninstall"
    SetShellVarContext all
    Delete "$SMPROGRAMS\${APP_NAME}.lnk"
    Delete "$DESKTOP\${APP_NAME}.lnk"

    !include "${FILE_LIST}"
    Delete "$INSTDIR\kovral.ico"
    Delete "$INSTDIR\${UNINSTALLER}"
    ; Only an empty folder goes: anything else someone put there stays.
    RMDir "$INSTDIR"

    ; A newer version's setup program runs this uninstaller to clear the old
    ; files; the registration is then its own to rewrite.
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/KEEPREGISTRATION" $1
    ${If} ${Errors}
        DeleteRegKey HKLM "${UNINSTALL_KEY}"
    ${EndIf}

    DetailPrint "${APP_NAME} was removed. Your own files stay where they are:"
    DetailPrint "  wallet id, settings and logs: %APPDATA%\FM26Visarro"
    DetailPrint "  saved faces: Documents\VO26 DA Direv"
    DetailPrint "  faces installed into the game's face packs"
    MessageBox MB_OK|MB_ICONINFORMATION "${APP_NAME} was removed.$\r$\n$\r$\n${KEPT_TEXT}" /SD IDOK
SectionEnd
