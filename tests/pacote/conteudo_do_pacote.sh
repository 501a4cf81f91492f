#!/usr/bin/env bash
# What the Debian package is made of, checked on the build itself (the package, its lintian
# and its install in a fresh Debian 12 are scripts/pacote's, outside the suite): the install
# rules put the two programs, the menu entry and the icon where the package takes them; the
# entry starts an installed program and names an installed icon; and the command line's
# manual page documents every option its --help lists, and renders without groff warnings.
#
#   conteudo_do_pacote.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
fonte=$1
build=$2
falhas=0
falha() { echo "FALHA: $*" >&2; falhas=$((falhas + 1)); }

destino=$(mktemp -d)
trap 'rm -rf "$destino"' EXIT
cmake --install "$build" --prefix "$destino" >/dev/null

for f in bin/extrator-qrcode-pdf bin/extrator-qrcode-pdf-cli \
         share/applications/extrator-qrcode-pdf.desktop \
         share/icons/hicolor/256x256/apps/extrator-qrcode-pdf.png; do
  [ -f "$destino/$f" ] || falha "cmake --install não instala $f"
done
entrada="$destino/share/applications/extrator-qrcode-pdf.desktop"
if [ -f "$entrada" ]; then
  programa=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entrada")
  [ -x "$destino/bin/$programa" ] || falha "o item do menu abre '$programa', que não é instalado"
  icone=$(sed -n 's/^Icon=//p' "$entrada")
  [ -f "$destino/share/icons/hicolor/256x256/apps/$icone.png" ] || falha "o item do menu usa o ícone '$icone', que não é instalado"
  grep -q '^MimeType=.*application/pdf;' "$entrada" || falha "o item do menu não declara abrir PDFs"
fi

manual="$fonte/packaging/extrator-qrcode-pdf-cli.1"
if [ ! -f "$manual" ]; then
  falha "não há manual da linha de comando ($manual)"
else
  # Every option of the usage text, as the manual writes it (groff's \- for each hyphen).
  for opcao in $("$destino/bin/extrator-qrcode-pdf-cli" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    grep -qF -- "${opcao//-/\\-}" "$manual" || falha "o manual não descreve $opcao"
  done
  if command -v man >/dev/null; then
    avisos=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$manual" 2>&1 >/dev/null || true)
    [ -z "$avisos" ] || falha "o manual tem avisos do groff: $avisos"
  fi
fi

[ $falhas -eq 0 ] || exit 1
echo "Conteúdo do pacote: conferido."
