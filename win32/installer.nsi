; The Windows installer: quarvel.exe, its tune, README.txt, LICENSE.txt and
; THIRD-PARTY-NOTICES.txt in Program Files (or, where the player chooses it, in their own
; programs folder), a Start menu shortcut "Quarvel" and an entry in Add or Remove
; Programs. The uninstaller removes all of that and keeps the player's best score in
; %LOCALAPPDATA%\Quarvel, which the game writes. Installing over an installed copy
; replaces it in its folder; installing one architecture over the other replaces that
; copy too, so that a machine (or a user) has one Quarvel, one entry and one shortcut.
;
; makensis -DVERSION=1.0.0 -DARCH=x86|x64 -DPROGRAM=quarvel.exe -DTUNE=BGM.mid
;          -DREADME=README.txt -DLICENCE=LICENSE.txt -DNOTICES=THIRD-PARTY-NOTICES.txt
;          -DICON=quarvel.ico -DOUTFILE=setup.exe installer.nsi

Unicode true
SetCompressor /SOLID lzma
!if ${ARCH} == x64
    ; A 64-bit installer: the 64-bit Program Files and registry are its own.
    Target amd64-unicode
    !define MULTIUSER_USE_PROGRAMFILES64
!endif

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quarvel"

Name "Quarvel"
OutFile "${OUTFILE}"
BrandingText "Quarvel ${VERSION}"
ManifestDPIAware true
; The installed files get the install's time, and the installer no build's time.
SetDateSave off

; Per machine when the user can be an administrator (Windows asks), else per user; an
; installed copy is found again, in its mode and folder, through its uninstall entry.
!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_INSTDIR "Quarvel"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallLocation"
!include MultiUser.nsh
!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include x64.nsh

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "Quarvel"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "Quarvel ${VERSION} (${ARCH}) Setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "CompanyName" "The Quarvel developers"
VIAddVersionKey /LANG=0 "LegalCopyright" "2026 The Quarvel developers, MIT licence"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\quarvel.exe"
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; English where Windows speaks neither language. NSIS's Korean texts lack the page that
; chooses between all users and one: those are given here.
!insertmacro MUI_LANGUAGE "English"
!define MULTIUSER_TEXT_INSTALLMODE_TITLE "사용자 선택"
!define MULTIUSER_TEXT_INSTALLMODE_SUBTITLE "$(^NameDA)을(를) 설치할 사용자를 선택하세요."
!define MULTIUSER_INNERTEXT_INSTALLMODE_TOP \
    "$(^NameDA)을(를) 나만 쓰도록 설치할지, 이 컴퓨터의 모든 사용자가 쓰도록 설치할지 선택하세요. $(^ClickNext)"
!define MULTIUSER_INNERTEXT_INSTALLMODE_ALLUSERS "이 컴퓨터를 쓰는 모든 사용자용으로 설치"
!define MULTIUSER_INNERTEXT_INSTALLMODE_CURRENTUSER "나만 쓰도록 설치"
!insertmacro MUI_LANGUAGE "Korean"

; Both architectures keep their entry in the 64-bit registry, where Windows has one: so
; each finds a copy of the other, as a copy of itself, through that one entry.
!macro ONE_REGISTRY_VIEW
    !if ${ARCH} == x86
        ${If} ${RunningX64}
            SetRegView 64
        ${EndIf}
    !endif
!macroend

; The installed copy of the other architecture, in this install mode: its folder, or "".
Var OtherCopy

; MultiUser sets the folder of the mode or of the installed copy: a folder given with
; /D= comes before both. A copy of the other architecture in its own Program Files is
; replaced by one in this architecture's.
Function .onInit
    StrCpy $0 $INSTDIR
    !insertmacro ONE_REGISTRY_VIEW
    !insertmacro MULTIUSER_INIT
    StrCpy $OtherCopy ""
    ReadRegStr $1 SHCTX "${UNINSTALL_KEY}" "Architecture"
    ${If} $1 != ""
    ${AndIf} $1 != "${ARCH}"
        ReadRegStr $OtherCopy SHCTX "${UNINSTALL_KEY}" "InstallLocation"
        ${If} $MultiUser.InstallMode == AllUsers
            !if ${ARCH} == x64
                ${If} $INSTDIR == "$PROGRAMFILES32\Quarvel"
                    StrCpy $INSTDIR "$PROGRAMFILES64\Quarvel"
                ${EndIf}
            !else
                ${If} $INSTDIR == "$PROGRAMFILES64\Quarvel"
                    StrCpy $INSTDIR "$PROGRAMFILES32\Quarvel"
                ${EndIf}
            !endif
        ${EndIf}
    ${EndIf}
    StrCmp $0 "" +2
    StrCpy $INSTDIR $0
FunctionEnd

Function un.onInit
    !insertmacro ONE_REGISTRY_VIEW
    !insertmacro MULTIUSER_UNINIT
FunctionEnd

Section "Quarvel"
    ; The other architecture's copy goes first, by its own uninstaller, run in place (_?=)
    ; and waited for; it keeps the best score, as every uninstall does.
    ${If} $OtherCopy != ""
    ${AndIf} ${FileExists} "$OtherCopy\Uninstall.exe"
        ExecWait '"$OtherCopy\Uninstall.exe" /S /$MultiUser.InstallMode _?=$OtherCopy'
        Delete "$OtherCopy\Uninstall.exe"
        RMDir "$OtherCopy"
    ${EndIf}

    SetOutPath "$INSTDIR"
    File "/oname=quarvel.exe" "${PROGRAM}"
    File "/oname=BGM.mid" "${TUNE}"
    File "/oname=README.txt" "${README}"
    File "/oname=LICENSE.txt" "${LICENCE}"
    File "/oname=THIRD-PARTY-NOTICES.txt" "${NOTICES}"
    WriteUninstaller "$INSTDIR\Uninstall.exe"

    ; Started in its folder, where it finds BGM.mid.
    CreateShortcut "$SMPROGRAMS\Quarvel.lnk" "$INSTDIR\quarvel.exe"

    ; SHCTX: the machine's or the user's, as the install mode is.
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "Quarvel"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "The Quarvel developers"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quarvel.exe"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "Architecture" "${ARCH}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" \
        '"$INSTDIR\Uninstall.exe" /$MultiUser.InstallMode'
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" \
        '"$INSTDIR\Uninstall.exe" /$MultiUser.InstallMode /S'
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Only what the installer put there: a folder the player added files to stays with them.
Section "Uninstall"
    Delete "$INSTDIR\quarvel.exe"
    Delete "$INSTDIR\BGM.mid"
    Delete "$INSTDIR\README.txt"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\THIRD-PARTY-NOTICES.txt"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\Quarvel.lnk"
    DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd
