# Checks of the Windows deliverables. Sourced by scripts/windows.
source "$ROOT/scripts/lib/windows_janela.sh"

# DLLs that every 64-bit Windows ships; an executable that imports anything else would need
# something installed beside it.
DLLS_DO_WINDOWS=(
  advapi32 comctl32 comdlg32 dbghelp gdi32 gdiplus imm32 kernel32 msimg32 msvcrt ole32 oleacc
  oleaut32 psapi rpcrt4 shell32 shlwapi user32 uxtheme version winmm winspool.drv ws2_32 uuid
)

# Fails when an executable imports a DLL that is not Windows' own; prints what each imports.
verificar_importacoes() {
  local exe dll ok=1
  for exe in "$@"; do
    local importa=()
    mapfile -t importa < <($WIN_HOST-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
    echo "$(basename "$exe") importa: ${importa[*]}" >&2
    for dll in "${importa[@]}"; do
      local nome
      nome=$(echo "${dll%.dll}" | tr 'A-Z' 'a-z')
      nome=${nome%.dll}
      case " ${DLLS_DO_WINDOWS[*]} " in
        *" $nome "*) ;;
        *) echo "ERRO: $(basename "$exe") importa $dll, que o Windows não traz." >&2; ok=0 ;;
      esac
    done
  done
  [ $ok -eq 1 ]
}

# The Linux build's command line, to compare the Windows one's output with; built here when
# missing, with the same provisioning as scripts/test.
cli_linux() {
  (
    BUILD_DIR="$ROOT/build"
    source "$ROOT/scripts/lib/setup.sh"
    if [ ! -f "$BUILD_DIR/build.ninja" ]; then
      install_packages >&2
      opencv_dir=$(provision_opencv)
      cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        ${opencv_dir:+-DOpenCV_DIR="$opencv_dir"} >/dev/null
    fi
    cmake --build "$BUILD_DIR" --target extrator-qrcode-pdf-cli >&2
    echo "$BUILD_DIR/extrator-qrcode-pdf-cli"
  )
}

# The bytes of a file in UTF-16LE, as Windows keeps strings in a shortcut.
utf16() {
  printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE | od -An -tx1 | tr -d ' \n'
}

falhar() {
  echo "ERRO: $*" >&2
  return 1
}

# End to end, as a user would: the setup installed silently into a fresh Wine prefix; the
# shortcut, its working folder and the uninstaller's entry are there; the installed command line
# reads a real document at an accented path with spaces, and its output equals the Linux build's
# apart from line breaks (CR LF) and the path; the installed window opens. Needs the corpus.
verificar_instalador() {
  local versao=$1 setup corpus documento
  setup="$DIST/extrator-qrcode-pdf-$versao-win64-setup.exe"
  corpus="$ROOT/../shared/corpus/real"
  documento="$corpus/br_bfr_damdfe.pdf"
  if [ ! -f "$documento" ]; then
    echo "Verificação de ponta a ponta pulada: corpus ausente em $corpus." >&2
    return 0
  fi
  local linux_cli
  linux_cli=$(cli_linux)
  local tmp
  tmp=$(mktemp -d "${TMPDIR:-/tmp}/extrator-win64-e2e.XXXXXX")
  export WINEPREFIX="$tmp/prefixo"
  local usuario
  "$ROOT/scripts/lib/wine-executar" --parar 2>/dev/null || true
  echo "Instalando em silêncio num prefixo Wine novo..." >&2
  "$ROOT/scripts/lib/wine-executar" "$(winepath_de "$setup")" /S
  WINEPREFIX="$WINEPREFIX" /usr/lib/wine/wineserver -w
  usuario=$(ls "$WINEPREFIX/drive_c/users" | grep -v -x -e Public -e public | head -n1)
  local perfil="$WINEPREFIX/drive_c/users/$usuario"
  documentos_proprios "$perfil"
  local pasta="$perfil/AppData/Local/Programs/Extrator de QRCode de PDF"
  [ -f "$pasta/extrator-qrcode-pdf.exe" ] && [ -f "$pasta/extrator-qrcode-pdf-cli.exe" ] &&
    [ -f "$pasta/desinstalar.exe" ] || falhar "a instalação não pôs o programa em $pasta" || return 1
  local atalho="$perfil/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Extrator de QRCode de PDF.lnk"
  [ -f "$atalho" ] || falhar "sem atalho no menu Iniciar ($atalho)" || return 1
  od -An -tx1 "$atalho" | tr -d ' \n' | grep -q "$(utf16 "C:\\users\\$usuario\\Documents")" ||
    falhar "o atalho não começa na pasta Documentos" || return 1
  "$ROOT/scripts/lib/wine-executar" reg query \
      'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\ExtratorQRCodePDF' /v DisplayName 2>/dev/null |
    grep -q "Extrator de QRCode de PDF" || falhar "o desinstalador não está na lista de programas" || return 1
  # "Abrir com" offers the program for PDFs, without making it their default.
  "$ROOT/scripts/lib/wine-executar" reg query 'HKCU\Software\Classes\.pdf\OpenWithProgids' \
      /v ExtratorQRCodePDF.pdf >/dev/null 2>&1 || falhar "o programa não está em \"Abrir com\" para PDF" || return 1
  "$ROOT/scripts/lib/wine-executar" reg query 'HKCU\Software\Classes\ExtratorQRCodePDF.pdf\shell\open\command' \
      2>/dev/null | grep -q 'extrator-qrcode-pdf.exe" "%1"' || falhar "o comando de \"Abrir com\" não passa o arquivo" || return 1
  if "$ROOT/scripts/lib/wine-executar" reg query 'HKCU\Software\Classes\.pdf' /ve 2>/dev/null |
       grep -q ExtratorQRCodePDF; then
    falhar "a instalação tomou o lugar do leitor de PDF padrão"; return 1
  fi

  # The document at an accented path with spaces, as a Brazilian user keeps it.
  local pasta_doc="$WINEPREFIX/drive_c/users/José/Documentos/notas fiscais"
  mkdir -p "$pasta_doc"
  cp "$documento" "$pasta_doc/ação.pdf"
  local caminho_win='C:\users\José\Documentos\notas fiscais\ação.pdf'
  echo "CLI instalado em $caminho_win..." >&2
  local rc_win=0 rc_linux=0
  (cd "$pasta_doc" && LC_ALL=C.UTF-8 "$ROOT/scripts/lib/wine-executar" \
     "C:\\users\\$usuario\\AppData\\Local\\Programs\\Extrator de QRCode de PDF\\extrator-qrcode-pdf-cli.exe" \
     "$caminho_win") > "$tmp/saida-windows.txt" 2> "$tmp/erro-windows.txt" || rc_win=$?
  "$linux_cli" "$pasta_doc/ação.pdf" > "$tmp/saida-linux.txt" 2>/dev/null || rc_linux=$?
  [ $rc_win -eq $rc_linux ] || falhar "saída $rc_win no Windows, $rc_linux no Linux" || return 1
  [ $rc_win -eq 0 ] || falhar "o CLI do Windows não achou o código (saída $rc_win): $(cat "$tmp/erro-windows.txt")" || return 1
  # Every line break of the Windows output is CR LF.
  if tr -d '\r' < "$tmp/saida-windows.txt" | cmp -s - "$tmp/saida-windows.txt"; then
    falhar "a saída do Windows não tem CR LF"; return 1
  fi
  [ "$(grep -c $'[^\r]$\|^$' "$tmp/saida-windows.txt" || true)" -eq 0 ] ||
    falhar "a saída do Windows tem LF sem CR" || return 1
  sed 's/\r$//' "$tmp/saida-windows.txt" | sed "s|$(printf '%s' "$caminho_win" | sed 's/[\\&|]/\\&/g')|<PDF>|g" > "$tmp/w.txt"
  sed "s|$(printf '%s' "$pasta_doc/ação.pdf" | sed 's/[\\&|]/\\&/g')|<PDF>|g" "$tmp/saida-linux.txt" > "$tmp/l.txt"
  cmp -s "$tmp/w.txt" "$tmp/l.txt" ||
    { diff "$tmp/l.txt" "$tmp/w.txt" >&2 || true; falhar "a saída do Windows difere da do Linux"; return 1; }
  echo "CLI: saída igual à do Linux ($(grep -c . "$tmp/l.txt") linhas)." >&2

  # The setup put the program's folder on the user's PATH: a command prompt finds the CLI by
  # its name, and expands "*.pdf" itself (cmd leaves wildcards to the program) over accented
  # names, in name order, as the Linux build reads the same files named one by one.
  local pasta_win="C:\\users\\$usuario\\AppData\\Local\\Programs\\Extrator de QRCode de PDF"
  "$ROOT/scripts/lib/wine-executar" reg query 'HKCU\Environment' /v Path 2>/dev/null | tr -d '\r' |
    grep -qiF "$pasta_win" || falhar "a instalação não pôs $pasta_win no PATH do usuário" || return 1
  local pasta_lote="$WINEPREFIX/drive_c/users/José/Documentos/lote de notas"
  mkdir -p "$pasta_lote"
  cp "$documento" "$pasta_lote/ação.pdf"
  cp "$corpus/br_bfr_dacte.pdf" "$pasta_lote/conceição.pdf"
  echo "nada" > "$pasta_lote/leia-me.txt"
  local rc_lote=0
  (cd "$pasta_lote" && LC_ALL=C.UTF-8 "$ROOT/scripts/lib/wine-executar" cmd /c \
     'extrator-qrcode-pdf-cli --codigos *.pdf') > "$tmp/lote-windows.txt" 2> "$tmp/lote-erro.txt" || rc_lote=$?
  [ $rc_lote -eq 0 ] || falhar "cmd: extrator-qrcode-pdf-cli --codigos *.pdf deu saída $rc_lote: $(cat "$tmp/lote-erro.txt")" || return 1
  "$linux_cli" --codigos "$pasta_lote/ação.pdf" "$pasta_lote/conceição.pdf" > "$tmp/lote-linux.txt" 2>/dev/null || true
  tr -d '\r' < "$tmp/lote-windows.txt" | cmp -s - "$tmp/lote-linux.txt" ||
    { diff "$tmp/lote-linux.txt" <(tr -d '\r' < "$tmp/lote-windows.txt") >&2 || true
      falhar "os códigos de *.pdf no Windows diferem dos do Linux"; return 1; }
  grep -q '^2 arquivos: 2 com QR code, 0 sem, 0 com erro\.' <(tr -d '\r' < "$tmp/lote-erro.txt") ||
    falhar "*.pdf não leu os dois PDFs: $(cat "$tmp/lote-erro.txt")" || return 1
  # A pattern that matches nothing is said to, not taken for a file's name.
  rc_lote=0
  (cd "$pasta_lote" && LC_ALL=C.UTF-8 "$ROOT/scripts/lib/wine-executar" cmd /c \
     'extrator-qrcode-pdf-cli --codigos *.xyz') > /dev/null 2> "$tmp/lote-erro.txt" || rc_lote=$?
  [ $rc_lote -eq 2 ] && grep -qF 'Nenhum arquivo corresponde a este padrão.' "$tmp/lote-erro.txt" ||
    falhar "*.xyz (nenhum arquivo) deu saída $rc_lote: $(cat "$tmp/lote-erro.txt")" || return 1
  echo "PATH e *.pdf no cmd: conferem." >&2

  # The installed window, started as the shortcut does (in Documents) and driven as a user
  # would: Wine's file dialog hands it the accented path, which must reach MuPDF and appear
  # in the log file exactly, with the same lines as the command line's, in CR LF.
  echo "Janela instalada: um documento escolhido no diálogo..." >&2
  local log="$perfil/Documents/log_qrcode_pdf.txt"
  rm -f "$log"
  executar_janela "$perfil/Documents" \
    "C:\\users\\$usuario\\AppData\\Local\\Programs\\Extrator de QRCode de PDF\\extrator-qrcode-pdf.exe" \
    "$caminho_win" || falhar "a janela instalada não completou a execução" || return 1
  [ -f "$log" ] || falhar "a janela não escreveu $log" || return 1
  [ "$(head -c 3 "$log" | od -An -tx1 | tr -d ' ')" != "efbbbf" ] || falhar "o log começa com BOM" || return 1
  [ "$(grep -c $'[^\r]$\\|^$' "$log" || true)" -eq 0 ] || falhar "o log tem LF sem CR" || return 1
  sed -n '2p' "$log" | tr -d '\r' | grep -qxF "Arquivo selecionado: $caminho_win" ||
    falhar "o log não traz o caminho exato: $(sed -n '2p' "$log")" || return 1
  # After the three opening lines, the window logs what the command line printed.
  tail -n +4 "$log" | tr -d '\r' | cmp -s - <(sed 's/\r$//' "$tmp/saida-windows.txt") ||
    falhar "o log da janela difere da saída do CLI" || return 1
  echo "Janela: caminho e linhas do log conferem." >&2

  # The uninstaller, silent too, leaves neither the program, the shortcut nor the entry.
  "$ROOT/scripts/lib/wine-executar" \
    "C:\\users\\$usuario\\AppData\\Local\\Programs\\Extrator de QRCode de PDF\\desinstalar.exe" /S
  WINEPREFIX="$WINEPREFIX" /usr/lib/wine/wineserver -w
  [ ! -e "$pasta" ] && [ ! -e "$atalho" ] || falhar "a desinstalação deixou $pasta ou o atalho" || return 1
  if "$ROOT/scripts/lib/wine-executar" reg query \
       'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\ExtratorQRCodePDF' >/dev/null 2>&1; then
    falhar "a desinstalação deixou a entrada na lista de programas"; return 1
  fi
  if "$ROOT/scripts/lib/wine-executar" reg query 'HKCU\Environment' /v Path 2>/dev/null | tr -d '\r' |
       grep -qiF "$pasta_win"; then
    falhar "a desinstalação deixou $pasta_win no PATH do usuário"; return 1
  fi
  if "$ROOT/scripts/lib/wine-executar" reg query 'HKCU\Software\Classes\ExtratorQRCodePDF.pdf' >/dev/null 2>&1; then
    falhar "a desinstalação deixou o registro de \"Abrir com\""; return 1
  fi
  echo "Desinstalação: completa." >&2
  "$ROOT/scripts/lib/wine-executar" --parar 2>/dev/null || true
  unset WINEPREFIX
  rm -rf "$tmp"
  echo "Verificação de ponta a ponta: aprovada." >&2
}

# A Linux file's name as the Wine programs see it (the Z: drive is the Linux root).
winepath_de() {
  printf 'Z:%s' "$(realpath "$1" | tr '/' '\\')"
}
