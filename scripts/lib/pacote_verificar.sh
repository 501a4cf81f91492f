# The Debian package checked where the project was never built: a fresh Debian 12 made by
# debootstrap from the archive apt is configured with, the package installed there with
# apt-get (which must find every dependency), the installed command line run on a document of
# the real-PDF corpus, the menu entry validated and registered for PDFs, the window run under
# Xvfb, and the package removed with nothing of it left. Needs root and a few minutes; not part
# of scripts/test. Sourced by scripts/pacote --verificar, after setup.sh and pacote_deb.sh.
#
# PACOTE_CORPUS names the corpus folder (default ../shared/corpus/real beside the checkout);
# PACOTE_MANTER=1 keeps the Debian 12 folder afterwards, for a look inside.

PACOTE_CORPUS=${PACOTE_CORPUS:-"$ROOT/../shared/corpus/real"}
# A document with one code, and the text truth.json expects of it.
PACOTE_DOCUMENTO=ch_sprain_tcpdf_example

VERIFICACAO_RAIZ=
# What debootstrap and apt print, shown only when a step fails.
VERIFICACAO_LOG=

na_raiz() {
  LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive chroot "$VERIFICACAO_RAIZ" "$@"
}

quieto() {
  "$@" >>"$VERIFICACAO_LOG" 2>&1
}

# Nothing mounted is ever deleted: the folder goes only once /proc is out of it.
desmontar_e_apagar() {
  [ -n "$VERIFICACAO_RAIZ" ] && [ -d "$VERIFICACAO_RAIZ" ] || return 0
  if mountpoint -q "$VERIFICACAO_RAIZ/proc"; then umount "$VERIFICACAO_RAIZ/proc" || umount -l "$VERIFICACAO_RAIZ/proc"; fi
  if grep -q " $VERIFICACAO_RAIZ/" /proc/mounts; then
    echo "Ainda há algo montado em $VERIFICACAO_RAIZ: a pasta fica." >&2
    return 1
  fi
  if [ "${PACOTE_MANTER:-}" = 1 ]; then
    echo "O Debian 12 da verificação ficou em $VERIFICACAO_RAIZ." >&2
  else
    rm -rf "$VERIFICACAO_RAIZ"
  fi
  rm -f "$VERIFICACAO_LOG"
}

falhar() {
  [ -s "$VERIFICACAO_LOG" ] && tail -n 30 "$VERIFICACAO_LOG" >&2
  echo "VERIFICAÇÃO FALHOU: $*" >&2
  exit 1
}

# The codes' texts in the CLI's JSON, whichever its shape (an array of records, or of
# per-file objects holding them), one JSON string per line, sorted; and the same of truth.json.
# As in the corpus test, line breaks are compared as LF and the ends are trimmed: truth.json
# writes the QR-bill's CR LF as LF.
PACOTE_NORMALIZAR='
def normalizar(t):
    return t.replace("\r\n", "\n").strip(" \t\r\n")'

textos_do_json() {
  python3 -c "$PACOTE_NORMALIZAR"'
import json, sys
def textos(v):
    if isinstance(v, dict):
        if "texto" in v: yield v["texto"]
        for x in v.values(): yield from textos(x)
    elif isinstance(v, list):
        for x in v: yield from textos(x)
for t in sorted(set(map(normalizar, textos(json.load(sys.stdin))))): print(json.dumps(t))'
}

textos_esperados() {
  python3 -c "$PACOTE_NORMALIZAR"'
import json, sys
for t in sorted(set(map(normalizar, json.load(open(sys.argv[1]))[sys.argv[2]]["texts"]))): print(json.dumps(t))' "$1" "$2"
}

verificar_pacote_deb() {
  local deb=$1 versao=$2 uri t
  if [ "$(id -u)" -ne 0 ]; then
    echo "A verificação precisa de root (debootstrap e chroot): rode com sudo." >&2
    exit 2
  fi
  [ -f "$deb" ] || { echo "Pacote não encontrado: $deb (rode scripts/pacote antes)." >&2; exit 2; }
  local pdf="$PACOTE_CORPUS/$PACOTE_DOCUMENTO.pdf"
  [ -f "$pdf" ] || { echo "Documento do corpus não encontrado: $pdf (defina PACOTE_CORPUS)." >&2; exit 2; }
  local inicio=$SECONDS
  PACOTE_FERRAMENTAS+=(debootstrap)
  instalar_ferramentas_deb
  uri=$(debian_archive_uri) || { echo "Não encontrei o endereço do arquivo Debian nas fontes do apt." >&2; exit 2; }

  VERIFICACAO_RAIZ=$(mktemp -d "${TMPDIR:-/var/tmp}/extrator-debian12.XXXXXX")
  VERIFICACAO_LOG=$(mktemp)
  trap desmontar_e_apagar EXIT
  echo "== Debian 12 novo em $VERIFICACAO_RAIZ (debootstrap)" >&2
  t=$SECONDS
  quieto debootstrap --variant=minbase bookworm "$VERIFICACAO_RAIZ" "$uri" ||
    falhar "o debootstrap não criou o Debian 12."
  echo "[debootstrap: $((SECONDS - t)) s]" >&2
  cp /etc/resolv.conf "$VERIFICACAO_RAIZ/etc/resolv.conf"
  mount -t proc proc "$VERIFICACAO_RAIZ/proc"
  # What a desktop already has: the menu's MIME database, and a display for the window (Xvfb).
  t=$SECONDS
  quieto na_raiz apt-get update -qq
  quieto na_raiz apt-get install -y -qq --no-install-recommends desktop-file-utils xvfb xauth ||
    falhar "não foi possível instalar desktop-file-utils e xvfb."
  echo "[desktop-file-utils e Xvfb: $((SECONDS - t)) s]" >&2
  ! na_raiz test -e /usr/bin/extrator-qrcode-pdf || falhar "o programa já estava lá antes do pacote."

  echo "== apt-get install ./$(basename "$deb")" >&2
  t=$SECONDS
  cp "$deb" "$VERIFICACAO_RAIZ/tmp/"
  quieto na_raiz apt-get install -y -qq --no-install-recommends "/tmp/$(basename "$deb")" ||
    falhar "o apt-get não instalou o pacote."
  echo "[instalação: $((SECONDS - t)) s]" >&2
  local f
  for f in /usr/bin/extrator-qrcode-pdf /usr/bin/extrator-qrcode-pdf-cli; do
    if na_raiz ldd "$f" | grep -q 'not found'; then
      na_raiz ldd "$f" | grep 'not found' >&2
      falhar "$f precisa de bibliotecas que o pacote não declara."
    fi
  done

  echo "== linha de comando instalada" >&2
  t=$SECONDS
  local v
  v=$(na_raiz extrator-qrcode-pdf-cli --version)
  [ "$v" = "extrator-qrcode-pdf-cli $versao" ] || falhar "--version diz '$v', o pacote é $versao."
  na_raiz man -w extrator-qrcode-pdf-cli >/dev/null 2>&1 || na_raiz test -f /usr/share/man/man1/extrator-qrcode-pdf-cli.1.gz ||
    falhar "o manual da linha de comando não foi instalado."
  mkdir -p "$VERIFICACAO_RAIZ/tmp/documentos"
  cp "$pdf" "$VERIFICACAO_RAIZ/tmp/documentos/"
  local rc=0 achados esperados
  na_raiz extrator-qrcode-pdf-cli --json "/tmp/documentos/$PACOTE_DOCUMENTO.pdf" \
    > "$VERIFICACAO_RAIZ/tmp/saida.json" 2>"$VERIFICACAO_RAIZ/tmp/log.txt" || rc=$?
  [ $rc -eq 0 ] || { cat "$VERIFICACAO_RAIZ/tmp/log.txt" >&2; falhar "a linha de comando saiu com $rc."; }
  achados=$(textos_do_json < "$VERIFICACAO_RAIZ/tmp/saida.json")
  esperados=$(textos_esperados "$PACOTE_CORPUS/truth.json" "$PACOTE_DOCUMENTO")
  [ "$achados" = "$esperados" ] ||
    falhar "os textos lidos de $PACOTE_DOCUMENTO.pdf não são os de truth.json: $achados"
  # A failure's report names the functions of its call stack: the debug information installed
  # under /usr/lib/debug is found.
  rc=0
  na_raiz extrator-qrcode-pdf-cli /tmp/documentos/nao-existe.pdf > "$VERIFICACAO_RAIZ/tmp/falha.txt" 2>&1 || rc=$?
  [ $rc -eq 2 ] || falhar "um arquivo que não existe deu saída $rc, não 2."
  grep -qF 'executar(int, char**)' "$VERIFICACAO_RAIZ/tmp/falha.txt" ||
    { cat "$VERIFICACAO_RAIZ/tmp/falha.txt" >&2; falhar "a pilha de chamadas do relatório de erro não nomeia as funções."; }
  echo "[linha de comando: $((SECONDS - t)) s; $(echo "$achados" | wc -l) código(s), os de truth.json]" >&2

  echo "== item do menu" >&2
  na_raiz desktop-file-validate /usr/share/applications/extrator-qrcode-pdf.desktop ||
    falhar "desktop-file-validate recusou o item do menu."
  grep -q '^application/pdf=.*extrator-qrcode-pdf\.desktop' "$VERIFICACAO_RAIZ/usr/share/applications/mimeinfo.cache" ||
    falhar "o item do menu não foi registrado para application/pdf (mimeinfo.cache)."
  na_raiz test -f /usr/share/icons/hicolor/256x256/apps/extrator-qrcode-pdf.png || falhar "o ícone não foi instalado."

  echo "== janela instalada, sob Xvfb, com o documento" >&2
  t=$SECONDS
  verificar_janela || falhar "a janela instalada não processou o documento."
  echo "[janela: $((SECONDS - t)) s]" >&2

  echo "== remoção" >&2
  t=$SECONDS
  local arquivos
  arquivos=$(na_raiz dpkg -L extrator-qrcode-pdf)
  quieto na_raiz apt-get purge -y -qq extrator-qrcode-pdf || falhar "o apt-get não removeu o pacote."
  ! na_raiz dpkg -s extrator-qrcode-pdf >/dev/null 2>&1 || falhar "o dpkg ainda conhece o pacote."
  local restos=()
  while IFS= read -r f; do
    [ -n "$f" ] || continue
    # Folders shared with other packages (/usr/bin, /usr/share/man/man1...) stay, as they should.
    if [ -e "$VERIFICACAO_RAIZ$f" ] && [ ! -d "$VERIFICACAO_RAIZ$f" ]; then restos+=("$f"); fi
  done <<< "$arquivos"
  [ ${#restos[@]} -eq 0 ] || falhar "ficaram arquivos do pacote: ${restos[*]}"
  ! grep -q 'extrator-qrcode-pdf' "$VERIFICACAO_RAIZ/usr/share/applications/mimeinfo.cache" ||
    falhar "o item do menu continua registrado em mimeinfo.cache."
  echo "[remoção: $((SECONDS - t)) s; $(echo "$arquivos" | wc -l) caminhos do pacote, nenhum arquivo ficou]" >&2
  echo "Verificação concluída em $((SECONDS - inicio)) s." >&2
}

# The window opened on the document, as "Abrir com" does: it runs at once, and its log file in
# the working folder gets the report. The window then waits for its user, so it is ended here
# once the report is there (or after two minutes).
verificar_janela() {
  local pasta=/tmp/janela log
  mkdir -p "$VERIFICACAO_RAIZ$pasta"
  log="$VERIFICACAO_RAIZ$pasta/log_qrcode_pdf.txt"
  # A session of its own, so that the window, Xvfb and xvfb-run are ended together, by the
  # id of the group started here.
  setsid chroot "$VERIFICACAO_RAIZ" env LC_ALL=C.UTF-8 sh -c "cd $pasta && exec xvfb-run -a \
    -s '-screen 0 1280x1024x24' extrator-qrcode-pdf /tmp/documentos/$PACOTE_DOCUMENTO.pdf" \
    >/dev/null 2>"$VERIFICACAO_RAIZ$pasta/erros.txt" &
  local pid=$! ok=1 i
  for ((i = 0; i < 240; i++)); do
    if [ -f "$log" ] && grep -q '^=== QRCode(s) encontrado(s) ===' "$log"; then ok=0; break; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.5
  done
  kill -TERM -- "-$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  if [ $ok -ne 0 ]; then
    cat "$VERIFICACAO_RAIZ$pasta/erros.txt" >&2
    [ -f "$log" ] && tail -n 20 "$log" >&2
  fi
  return $ok
}
