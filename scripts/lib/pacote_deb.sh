# The Debian package: a build of the two programs alone, staged with cmake --install, plus the
# manual pages and the package's own documents, made into a .deb with dpkg-deb and checked by
# lintian. Sourced by scripts/pacote, after setup.sh.

PACOTE_NOME=extrator-qrcode-pdf
# What packaging and its checks need beyond the build: dpkg-shlibdeps, lintian, and
# desktop-file-validate.
PACOTE_FERRAMENTAS=(dpkg-dev lintian desktop-file-utils)

instalar_ferramentas_deb() { instalar_pacotes "${PACOTE_FERRAMENTAS[@]}"; }

versao_do_projeto() {
  sed -n 's/^project([a-z_]* VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt" | head -n1
}

nome_do_deb() {
  echo "${PACOTE_NOME}_$1_amd64.deb"
}

# A folder of its own, without tests or benchmarks, installed under /usr. --as-needed keeps
# out of Depends the libraries that MuPDF's link line names but the programs never call;
# relro and now are Debian's hardening of the dynamic links.
compilar_para_pacote() {
  local opencv_dir
  opencv_dir=$(provision_opencv)
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_EXE_LINKER_FLAGS="-Wl,--as-needed -Wl,-z,relro -Wl,-z,now" \
    ${opencv_dir:+-DOpenCV_DIR="$opencv_dir"} >/dev/null
  cmake --build "$BUILD_DIR" -j "$JOBS" --target extrator-qrcode-pdf extrator-qrcode-pdf-cli
}

# The package's maintainer: PACOTE_MANTENEDOR, or the author of the commit being packaged.
mantenedor() {
  if [ -n "${PACOTE_MANTENEDOR:-}" ]; then
    echo "$PACOTE_MANTENEDOR"
  else
    git -C "$ROOT" log -1 --format='%an <%ae>'
  fi
}

# The Depends line, from the libraries the programs are linked with and the versions their
# symbols need (our OpenCV is static, so it is not among them).
dependencias() {
  local raiz=$1 tmp linha
  tmp=$(mktemp -d)
  mkdir -p "$tmp/debian"
  printf 'Source: %s\n\nPackage: %s\nArchitecture: amd64\n' "$PACOTE_NOME" "$PACOTE_NOME" > "$tmp/debian/control"
  linha=$(cd "$tmp" && dpkg-shlibdeps -O -l"$raiz/usr/lib" \
            "$raiz/usr/bin/extrator-qrcode-pdf" "$raiz/usr/bin/extrator-qrcode-pdf-cli")
  rm -rf "$tmp"
  echo "${linha#shlibs:Depends=}"
}

# Writes the .deb into dist/ from a staged tree; the dates inside are the packaged commit's,
# so that the same commit gives the same package.
montar_deb() {
  local versao=$1 raiz="$BUILD_DIR/raiz" doc deb
  local data
  data=$(git -C "$ROOT" log -1 --format=%ct 2>/dev/null || date +%s)
  export SOURCE_DATE_EPOCH=$data
  rm -rf "$raiz"
  DESTDIR="$raiz" cmake --install "$BUILD_DIR" >/dev/null
  # The error report's call stack names functions and lines only with the debug information,
  # so it comes along, detached where Debian keeps it (/usr/lib/debug/.build-id/, which
  # libbacktrace reads) and compressed, and the programs themselves are stripped.
  local exe id debug
  for exe in "$raiz"/usr/bin/*; do
    id=$(readelf -n "$exe" | sed -n 's/^ *Build ID: *//p')
    [ -n "$id" ] || { echo "$exe não tem build-id." >&2; return 1; }
    debug="$raiz/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug"
    mkdir -p "$(dirname "$debug")"
    objcopy --only-keep-debug --compress-debug-sections "$exe" "$debug"
    strip --strip-unneeded --remove-section=.comment --remove-section=.note "$exe"
    objcopy --add-gnu-debuglink="$debug" "$exe"
  done
  install -D -m 0644 "$ROOT/packaging/deb/lintian-overrides" \
    "$raiz/usr/share/lintian/overrides/$PACOTE_NOME"
  install -d -m 0755 "$raiz/usr/share/man/man1"
  local pagina
  for pagina in extrator-qrcode-pdf extrator-qrcode-pdf-cli; do
    gzip -9n -c "$ROOT/packaging/$pagina.1" > "$raiz/usr/share/man/man1/$pagina.1.gz"
  done
  doc="$raiz/usr/share/doc/$PACOTE_NOME"
  install -d -m 0755 "$doc"
  install -m 0644 "$ROOT/packaging/deb/copyright" "$doc/copyright"
  {
    echo "$PACOTE_NOME ($versao) bookworm; urgency=medium"
    echo
    echo "  * Versão $versao, do commit $(git -C "$ROOT" log -1 --format=%h 2>/dev/null || echo '?')."
    echo
    echo " -- $(mantenedor)  $(date -u -R -d "@$data")"
  } | gzip -9n > "$doc/changelog.gz"
  find "$raiz" -type d -exec chmod 0755 {} +
  find "$raiz" -type f -exec chmod 0644 {} +
  chmod 0755 "$raiz"/usr/bin/*
  find "$raiz" -exec touch -h -d "@$data" {} +

  install -d -m 0755 "$raiz/DEBIAN"
  local tamanho depends
  tamanho=$(du -sk --apparent-size --exclude=DEBIAN "$raiz" | cut -f1)
  depends=$(dependencias "$raiz")
  sed -e "s|@VERSAO@|$versao|" -e "s|@MANTENEDOR@|$(mantenedor)|" \
      -e "s|@TAMANHO@|$tamanho|" -e "s|@DEPENDS@|$depends|" \
      "$ROOT/packaging/deb/control.in" > "$raiz/DEBIAN/control"
  (cd "$raiz" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) > "$raiz/DEBIAN/md5sums"
  chmod 0644 "$raiz/DEBIAN/control" "$raiz/DEBIAN/md5sums"

  deb="$DIST/$(nome_do_deb "$versao")"
  rm -f "$DIST/${PACOTE_NOME}"_*_amd64.deb
  # The two programs share most of their bytes (MuPDF and OpenCV are linked into both): xz's
  # largest window (-9, 64 MiB) spans one program, so the second costs little. It takes
  # about two minutes, on one core.
  dpkg-deb --root-owner-group -Zxz -z9 --build "$raiz" "$deb" >/dev/null
  echo "Pacote: $deb ($(du -h "$deb" | cut -f1)); Depends: $depends" >&2
}

# lintian's errors fail the package; its warnings are shown.
conferir_com_lintian() {
  local deb=$1
  desktop-file-validate "$ROOT/src/app/extrator-qrcode-pdf.desktop"
  lintian --fail-on error --display-level '>=warning' --info "$deb" >&2 ||
    { echo "O lintian achou erros no pacote." >&2; return 1; }
}
