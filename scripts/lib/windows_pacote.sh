# The Windows deliverables: the portable zip and the NSIS setup, both from one staged copy of
# the installed program. Sourced by scripts/windows.

# The folder the zip and the setup are made from: the executables (debug information stripped,
# the symbol table kept, so a stack can still name functions), the license notes and a
# "leia-me".
preparar_copia() {
  local destino=$1
  rm -rf "$destino"
  cmake --install "$WIN_BUILD" --prefix "$destino" >/dev/null
  local exe
  for exe in "$destino"/*.exe; do
    $WIN_HOST-strip --strip-debug "$exe"
  done
  # Text files for Windows: CR LF line breaks, UTF-8 with no byte-order mark.
  sed 's/$/\r/' "$ROOT/packaging/LEIA-ME.txt" > "$destino/LEIA-ME.txt"
}

empacotar() {
  local versao=$1 copia="$WIN_BUILD/pacote" nome
  nome="extrator-qrcode-pdf-$versao-win64"
  preparar_copia "$copia/$nome"
  mkdir -p "$DIST"
  rm -f "$DIST/$nome.zip" "$DIST/$nome-setup.exe"
  (cd "$copia" && zip -q -r -X "$DIST/$nome.zip" "$nome")
  makensis -V2 -INPUTCHARSET UTF8 -DVERSAO="$versao" -DORIGEM="$copia/$nome" \
    -DICONE="$ROOT/src/app/extrator-qrcode-pdf.ico" -DSAIDA="$DIST/$nome-setup.exe" \
    "$ROOT/packaging/instalador.nsi" >/dev/null
  echo "Pacotes: $DIST/$nome-setup.exe ($(du -h "$DIST/$nome-setup.exe" | cut -f1)), $DIST/$nome.zip" >&2
}
