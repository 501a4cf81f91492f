# The Windows deliverables: the portable zip and the NSIS setup, both from one staged copy of
# the installed program. Sourced by scripts/windows.

# The folder the zip and the setup are made from: the executables and a "leia-me". Windows'
# dbghelp cannot read GCC's debug information, so it is stripped (a fifth of the size); the
# symbol table stays, so that the module+offset frames of a reported stack can be named with
# x86_64-w64-mingw32-addr2line -f -C -e on the released file itself.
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
