# Source packages of the Windows dependencies, fetched with apt-get source through a private apt
# configuration whose archive address comes from the machine's own sources (see opencv.sh), so
# nothing outside this program's cache is changed. Sourced by windows_deps.sh.

# Downloads (without unpacking) the source package $2 of Debian suite $1 into folder $3, once:
# a package already there is not fetched again.
baixar_fonte() {
  local suite=$1 pacote=$2 destino=$3 uri tmp
  mkdir -p "$destino"
  # apt may refuse the .dsc while the tarballs arrive (it checks their hashes), so the upstream
  # tarball, not apt's exit status, tells whether the download worked.
  ls "$destino"/"${pacote}"_*.orig.tar.* >/dev/null 2>&1 && return 0
  uri=$(debian_archive_uri) || { echo "Não encontrei o endereço do arquivo Debian nas fontes do apt." >&2; return 1; }
  tmp=$(mktemp -d)
  mkdir -p "$tmp/lists/partial" "$tmp/parts"
  echo "deb-src $uri $suite main" > "$tmp/sources.list"
  local opts=(-o Dir::Etc::SourceList="$tmp/sources.list" -o Dir::Etc::SourceParts="$tmp/parts"
              -o Dir::State::Lists="$tmp/lists" -o APT::Sandbox::User=root)
  apt-get "${opts[@]}" update -qq >&2 || true
  (cd "$destino" && apt-get "${opts[@]}" source --download-only "$pacote" >&2) || true
  rm -rf "$tmp"
  ls "$destino"/"${pacote}"_*.orig.tar.* >/dev/null 2>&1 ||
    { echo "Não foi possível baixar o código-fonte de $pacote ($suite)." >&2; return 1; }
}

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
