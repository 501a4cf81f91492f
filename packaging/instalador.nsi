; The Windows setup of Extrator de QRCode de PDF (made by scripts/windows with makensis).
; Installs for the current user only, without administrator rights, under the user's own
; programs folder; /S installs silently, with the command line on the user's PATH. Defines given by the script: VERSAO, ORIGEM (the
; staged program folder), ICONE, SAIDA.

; A 64-bit setup for a 64-bit program (and one that Wine without its 32-bit half can run).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!define NOME "Extrator de QRCode de PDF"
!define EXE "extrator-qrcode-pdf.exe"
!define CHAVE_DESINSTALAR "Software\Microsoft\Windows\CurrentVersion\Uninstall\ExtratorQRCodePDF"
; "Abrir com" for PDFs, for the current user: a class of our own that .pdf lists among the
; programs that can open it, never its default program.
!define CLASSE_PDF "ExtratorQRCodePDF.pdf"
; The user's own PATH, which a new command prompt reads (the system's is left alone).
!define CHAVE_AMBIENTE "Environment"
; The longest PATH read and written whole: NSIS's strings hold NSIS_MAX_STRLEN - 1 characters.
!define /math CABE_NO_PATH ${NSIS_MAX_STRLEN} - 3

Name "${NOME}"
OutFile "${SAIDA}"
; The per-user programs folder (what Windows calls UserProgramFiles).
InstallDir "$LOCALAPPDATA\Programs\${NOME}"
InstallDirRegKey HKCU "${CHAVE_DESINSTALAR}" "InstallLocation"
BrandingText "${NOME} ${VERSAO}"

!include "MUI2.nsh"
!include "WordFunc.nsh"

!define MUI_ICON "${ICONE}"
!define MUI_UNICON "${ICONE}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION AbrirPrograma

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "PortugueseBR"

VIProductVersion "${VERSAO}.0"
VIAddVersionKey /LANG=${LANG_PORTUGUESEBR} "ProductName" "${NOME}"
VIAddVersionKey /LANG=${LANG_PORTUGUESEBR} "FileDescription" "Instalador do ${NOME}"
VIAddVersionKey /LANG=${LANG_PORTUGUESEBR} "FileVersion" "${VERSAO}"
VIAddVersionKey /LANG=${LANG_PORTUGUESEBR} "ProductVersion" "${VERSAO}"
VIAddVersionKey /LANG=${LANG_PORTUGUESEBR} "LegalCopyright" ""

; The program opened from the last page, in the Documents folder like the shortcut.
Function AbrirPrograma
  SetOutPath "$DOCUMENTS"
  Exec '"$INSTDIR\${EXE}"'
FunctionEnd

Section "Programa"
  SectionIn RO
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File /r "${ORIGEM}\*.*"
  WriteUninstaller "$INSTDIR\desinstalar.exe"

  ; The log file lands in the working folder, and the program's own folder may not be
  ; writable: the shortcut starts the program in the user's Documents.
  SetOutPath "$DOCUMENTS"
  CreateShortCut "$SMPROGRAMS\${NOME}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0 \
    SW_SHOWNORMAL "" "Localiza os QR codes de um PDF e mostra o texto que eles carregam"

  ; Listed among the installed programs, for the current user.
  WriteRegStr HKCU "${CHAVE_DESINSTALAR}" "DisplayName" "${NOME}"
  WriteRegStr HKCU "${CHAVE_DESINSTALAR}" "DisplayVersion" "${VERSAO}"
  WriteRegStr HKCU "${CHAVE_DESINSTALAR}" "DisplayIcon" "$INSTDIR\${EXE},0"
  WriteRegStr HKCU "${CHAVE_DESINSTALAR}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${CHAVE_DESINSTALAR}" "UninstallString" '"$INSTDIR\desinstalar.exe"'
  WriteRegStr HKCU "${CHAVE_DESINSTALAR}" "QuietUninstallString" '"$INSTDIR\desinstalar.exe" /S'
  WriteRegDWORD HKCU "${CHAVE_DESINSTALAR}" "NoModify" 1
  WriteRegDWORD HKCU "${CHAVE_DESINSTALAR}" "NoRepair" 1

  WriteRegStr HKCU "Software\Classes\${CLASSE_PDF}" "" "${NOME}"
  WriteRegStr HKCU "Software\Classes\${CLASSE_PDF}\DefaultIcon" "" "$INSTDIR\${EXE},0"
  WriteRegStr HKCU "Software\Classes\${CLASSE_PDF}\shell\open\command" "" '"$INSTDIR\${EXE}" "%1"'
  WriteRegStr HKCU "Software\Classes\.pdf\OpenWithProgids" "${CLASSE_PDF}" ""
  WriteRegStr HKCU "Software\Classes\Applications\${EXE}" "FriendlyAppName" "${NOME}"
  WriteRegStr HKCU "Software\Classes\Applications\${EXE}\SupportedTypes" ".pdf" ""
  WriteRegStr HKCU "Software\Classes\Applications\${EXE}\shell\open\command" "" '"$INSTDIR\${EXE}" "%1"'
SectionEnd

; On by default: "extrator-qrcode-pdf-cli" then runs from any new command prompt, in any folder.
; A PATH as long as NSIS's strings would come back cut short: it is left as it is, and said.
Section "Linha de comando no PATH" SecPath
  ReadRegStr $0 HKCU "${CHAVE_AMBIENTE}" "Path"
  StrCmp $0 "" 0 acrescentar
    StrCpy $0 "$INSTDIR"
    Goto gravar
  acrescentar:
  StrLen $1 $0
  StrLen $2 $INSTDIR
  IntOp $1 $1 + $2
  IntCmp $1 ${CABE_NO_PATH} 0 0 longo
  ${WordAdd} "$0" ";" "+$INSTDIR" $0
  gravar:
  WriteRegExpandStr HKCU "${CHAVE_AMBIENTE}" "Path" "$0"
  ; Open programs (Explorer, which starts new prompts) take the new PATH without a new logon.
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
  Return
  longo:
  DetailPrint "O PATH do usuário é longo demais para ser alterado aqui: acrescente $INSTDIR a ele à mão."
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecPath} \
    "Permite usar extrator-qrcode-pdf-cli em qualquer pasta do Prompt de Comando, sem escrever o caminho da instalação."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Section "Uninstall"
  SetShellVarContext current
  Delete "$SMPROGRAMS\${NOME}.lnk"
  Delete "$INSTDIR\extrator-qrcode-pdf.exe"
  Delete "$INSTDIR\extrator-qrcode-pdf-cli.exe"
  Delete "$INSTDIR\LEIA-ME.txt"
  Delete "$INSTDIR\desinstalar.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${CHAVE_DESINSTALAR}"
  DeleteRegValue HKCU "Software\Classes\.pdf\OpenWithProgids" "${CLASSE_PDF}"
  DeleteRegKey HKCU "Software\Classes\${CLASSE_PDF}"
  DeleteRegKey HKCU "Software\Classes\Applications\${EXE}"
  ; The folder out of the user's PATH, the other entries as they were.
  ReadRegStr $0 HKCU "${CHAVE_AMBIENTE}" "Path"
  StrCmp $0 "" pronto
  StrLen $1 $0
  IntCmp $1 ${CABE_NO_PATH} 0 0 pronto
  StrCmp $0 "$INSTDIR" 0 retirar
    DeleteRegValue HKCU "${CHAVE_AMBIENTE}" "Path"
    Goto avisar
  retirar:
  ${WordAdd} "$0" ";" "-$INSTDIR" $1
  StrCmp $1 $0 pronto
  WriteRegExpandStr HKCU "${CHAVE_AMBIENTE}" "Path" "$1"
  avisar:
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
  pronto:
SectionEnd
