; The Windows installer. Installs for the current user (the default, no administrator rights
; needed) or for all users, as the user chooses on its second page or with /CurrentUser or
; /AllUsers; silent with /S, into another folder with /D=FOLDER (last, unquoted). The uninstaller
; is listed under Apps and removes every file the installer wrote, its Start-menu entry and its
; registry key; files the user put into the folder stay, and so does the folder then. While a
; program of the installation runs (karvelin.exe), the uninstaller asks the user to close it and
; removes nothing until then; silently it removes nothing and ends with exit code 2.
;
; One installation per mode (current user, all users): an install into another folder than the
; installation there is replaces it, running its uninstaller first, as NSIS installers and Apps
; expect of a program with one Uninstall key. Two copies side by side under one key would leave
; the first copy's uninstaller removing the key and the link of the second.
;
; cmake/WindowsInstaller.cmake runs makensis with these defines:
;   VERSION, VERSION4 (four numbers), OUTFILE, ICON, LICENSE, HOMEPAGE, FILES (an .nsh with the macros
;   KarvelinInstallFiles and KarvelinRemoveFiles and KARVELIN_SIZE_KB), MAIN_EXE (the program
;   whose icon Apps shows) and WINDOW when karvelin.exe is part of it.

; A 64-bit installer for 64-bit programs: Program Files and the registry without redirection,
; and it runs where Wine has no 32-bit part.
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Karvelin"

!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_DEFAULT_CURRENTUSER
!define MULTIUSER_INSTALLMODE_INSTDIR "Karvelin"
; An update goes where the installation it replaces is.
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_USE_PROGRAMFILES64
; The uninstaller finds its mode itself (un.onInit).
!define MULTIUSER_NOUNINSTALL
!include MultiUser.nsh
!include MUI2.nsh
!include LogicLib.nsh
!include "${FILES}"

Name "Karvelin"
OutFile "${OUTFILE}"
BrandingText "Karvelin ${VERSION}"

VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey /LANG=1033 "ProductName" "Karvelin"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "Karvelin ${VERSION} Setup"
VIAddVersionKey /LANG=1033 "CompanyName" "The Karvelin developers"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright The Karvelin developers, MIT licence"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!ifdef WINDOW
  !define MUI_FINISHPAGE_RUN "$INSTDIR\karvelin.exe"
  !insertmacro MUI_PAGE_FINISH
!endif
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "German"

LangString InUse ${LANG_ENGLISH} "$8 is in use. Close Karvelin, then choose Retry."
LangString InUse ${LANG_GERMAN} "$8 wird verwendet. Bitte Karvelin schließen und dann Wiederholen wählen."
LangString NotReplaced ${LANG_ENGLISH} "The installation in $1 could not be removed; close Karvelin and run the setup again."
LangString NotReplaced ${LANG_GERMAN} "Die Installation in $1 konnte nicht entfernt werden; bitte Karvelin schließen und das Setup erneut starten."

Function .onInit
  ; MultiUser sets the folder of the mode; a /D= from the command line wins over it.
  StrCpy $0 $INSTDIR
  !insertmacro MULTIUSER_INIT
  ${If} $0 != ""
    StrCpy $INSTDIR $0
  ${EndIf}
FunctionEnd

Section
  ; An installation in another folder is removed first: its own uninstaller, waited for in place.
  ReadRegStr $1 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $1 != ""
  ${AndIf} $1 != $INSTDIR
  ${AndIf} ${FileExists} "$1\Uninstall.exe"
    DetailPrint "Removing the installation in $1"
    ClearErrors
    ExecWait '"$1\Uninstall.exe" /S _?=$1' $2
    ${If} ${Errors}
    ${OrIf} $2 != 0
      MessageBox MB_OK|MB_ICONSTOP "$(NotReplaced)" /SD IDOK
      SetErrorLevel 2
      Quit
    ${EndIf}
    ; Run in place, the uninstaller leaves itself behind, and so its folder, and the user's
    ; Programs folder that holds that (which the uninstaller removes when empty).
    Delete "$1\Uninstall.exe"
    RMDir "$1"
    GetKnownFolderPath $3 {5CD7AEE2-2219-4A67-B85D-6C9CE15660CB} ; FOLDERID_UserProgramFiles
    ${If} $3 == ""
      StrCpy $3 "$LOCALAPPDATA\Programs"
    ${EndIf}
    ${If} "$3\Karvelin" == $1
    ${AndIf} "$3\Karvelin" != $INSTDIR
      RMDir "$3"
    ${EndIf}
  ${EndIf}
  !insertmacro KarvelinInstallFiles
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  !ifdef WINDOW
    CreateShortcut "$SMPROGRAMS\Karvelin.lnk" "$INSTDIR\karvelin.exe"
  !endif
  ; SHCTX: HKCU for the current user, HKLM for all users (MultiUser chose it).
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "Karvelin"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "The Karvelin developers"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${MAIN_EXE},0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "URLInfoAbout" "${HOMEPAGE}"
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" ${KARVELIN_SIZE_KB}
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Function un.onInit
  ; The uninstaller runs from the folder it removes: an installation for all users is the one
  ; whose key under HKLM names this folder.
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == $INSTDIR
    SetShellVarContext all
  ${Else}
    SetShellVarContext current
  ${EndIf}
  ; Nothing is removed while a file of ours is in use: Windows would keep it, and the key and the
  ; link that lead to it would be gone.
  ${Do}
    !insertmacro KarvelinFindFileInUse
    ${If} $8 == ""
      ${Break}
    ${EndIf}
    ${If} ${Silent}
      SetErrorLevel 2
      Quit
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(InUse)" IDRETRY karvelin_retry
    SetErrorLevel 2
    Quit
    karvelin_retry:
  ${Loop}
FunctionEnd

Section Uninstall
  !insertmacro KarvelinRemoveFiles
  Delete "$INSTDIR\Uninstall.exe"
  ; Only when empty.
  RMDir "$INSTDIR"
  ; So is the user's Programs folder, which the installer makes where it is missing (the
  ; fallback as in MultiUser.nsh).
  GetKnownFolderPath $0 {5CD7AEE2-2219-4A67-B85D-6C9CE15660CB} ; FOLDERID_UserProgramFiles
  ${If} $0 == ""
    StrCpy $0 "$LOCALAPPDATA\Programs"
  ${EndIf}
  ${If} "$0\Karvelin" == $INSTDIR
    RMDir "$0"
  ${EndIf}
  Delete "$SMPROGRAMS\Karvelin.lnk"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd
