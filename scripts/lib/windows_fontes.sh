# Source packages of the Windows dependencies, fetched with apt-get source through a private apt
# configuration whose archive address comes from the machine's own sources (see opencv.sh), so
# nothing outside this program's cache is changed. Sourced by windows_deps.sh.

# baixar_fonte, which downloads one source package, is in opencv.sh, shared with the Linux build.

# Unpacks the downloaded source package $1 from folder $2 into $3 (upstream tarball, then the
# debian/ folder on top, as dpkg-source would, without applying patches), and prints the folder.
desempacotar_fonte() {
  local pacote=$1 origem=$2 destino=$3 orig pasta
  orig=$(ls "$origem"/"${pacote}"_*.orig.tar.* | grep -v '\.asc$' | head -n1)
  mkdir -p "$destino"
  pasta=$( (tar tf "$orig" 2>/dev/null || true) | sed 's|^\./||' | grep -m1 . | cut -d/ -f1)
  rm -rf "${destino:?}/$pasta"
  tar xf "$orig" -C "$destino"
  if ls "$origem"/"${pacote}"_*.debian.tar.* >/dev/null 2>&1; then
    tar xf "$(ls "$origem"/"${pacote}"_*.debian.tar.* | head -n1)" -C "$destino/$pasta"
  fi
  echo "$destino/$pasta"
}

# Applies the Debian patches of an unpacked source folder, in the order of their series file.
aplicar_patches_debian() {
  local src=$1 p
  [ -f "$src/debian/patches/series" ] || return 0
  while read -r p _; do
    case "$p" in ''|'#'*) continue ;; esac
    patch -d "$src" -p1 -N -s < "$src/debian/patches/$p" >&2
  done < "$src/debian/patches/series"
}
