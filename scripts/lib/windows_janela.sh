# Drives the Windows build's window under Wine and Xvfb as a user would: starts it in a working
# folder, clicks "Selecionar PDF", types the document's path into Wine's file dialog, confirms
# the closing message, scrolls the box down to the report and, when asked, photographs the
# window. Used by the end-to-end check and by scripts/screenshot-windows. WINEPREFIX must be
# set; fails when a step's window does not appear.
#   executar_janela PASTA_DE_TRABALHO PROGRAMA_EXE CAMINHO_DO_PDF_NO_WINDOWS [FOTO.png]
# Wine links a new prefix's Documents to the Linux home folder: made a folder of the prefix's
# own, so that the runs' log files stay inside it.
documentos_proprios() {
  local perfil=$1
  if [ -L "$perfil/Documents" ]; then
    rm "$perfil/Documents"
    mkdir -p "$perfil/Documents"
  fi
}

executar_janela() {
  local wine="$ROOT/scripts/lib/wine-executar"
  # A Wine server started without a display would blank the windows of this run.
  "$wine" --parar >/dev/null 2>&1 || true
  xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    set -euo pipefail
    trap "\"\$2\" --parar >/dev/null 2>&1 || true" EXIT
    # The first visible window whose title matches, once it is there.
    esperar() {
      local id
      for _ in $(seq 1 240); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1 || true)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.5
      done
      echo "A janela \"$1\" não apareceu." >&2
      return 1
    }
    (cd "$1" && LC_ALL=C.UTF-8 "$2" "$3" >/dev/null 2>&1) &
    janela=$(esperar "^Extrator de QRCode de PDF\$")
    sleep 2
    xdotool mousemove --window "$janela" 60 45 click 1      # Selecionar PDF
    esperar "^Selecione um arquivo PDF\$" >/dev/null
    sleep 1
    xdotool type --delay 20 "$4"
    xdotool key Return
    esperar "^Conclus" >/dev/null                             # the closing message
    sleep 1
    xdotool key Return
    sleep 2
    # As the user reads it: the box clicked and scrolled down to the report.
    xdotool mousemove --window "$janela" 380 300 click 1
    xdotool key ctrl+End
    sleep 3
    if [ -n "${5:-}" ]; then import -window "$janela" "$5"; fi' _ \
    "$1" "$wine" "$2" "$3" "${4:-}"
}
