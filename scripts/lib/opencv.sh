#!/usr/bin/env bash
# Provides an OpenCV whose QR detector can decode. Debian 12's own OpenCV (4.6) is built
# without the decoder, so where the system's OpenCV cannot decode we build OpenCV 4.10 from
# Debian 13's source package (which embeds the quirc decoder) as static libraries into a
# versioned cache folder outside the checkout. Sourced by setup.sh.

OPENCV_VERSION=4.10.0
OPENCV_PATCHES=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/opencv-patches

# True when the OpenCV installed on the system can decode QR codes (4.9 and later decode on
# their own; older ones only with quirc).
system_opencv_decodes() {
  local cfg ver
  ver=$(pkg-config --modversion opencv4 2>/dev/null) || return 1
  if [ "$(printf '%s\n4.9.0\n' "$ver" | sort -V | head -n1)" = "4.9.0" ]; then return 0; fi
  cfg=$(pkg-config --variable=includedir opencv4 2>/dev/null)/opencv4/opencv2/cvconfig.h
  [ -f "$cfg" ] && grep -q '^#define HAVE_QUIRC' "$cfg"
}

# The address of the machine's configured Debian archive, read from its own apt sources, so
# that no archive host is written into this repository.
debian_archive_uri() {
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk '
      /^[[:space:]]*$/ { if (uri != "" && main && !sec) { print uri; exit } uri=""; main=0; sec=0; next }
      /^URIs:/ { uri=$2 }
      /^Suites:/ { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+$/) main=1; if ($0 ~ /-security/) sec=1 }
      END { if (uri != "" && main && !sec) print uri }
    ' "$f" | head -n1
  done | head -n1 | grep . && return 0
  [ -f /etc/apt/sources.list ] &&
    awk '$1 == "deb" && $0 !~ /security/ { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' \
      /etc/apt/sources.list | head -n1 | grep .
}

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

fetch_opencv_source() {
  local dir=$1
  baixar_fonte trixie opencv "$dir" || return 1
  ls "$dir"/opencv_${OPENCV_VERSION}*.orig.tar.* >/dev/null 2>&1 &&
    ls "$dir"/opencv_${OPENCV_VERSION}*.debian.tar.* >/dev/null 2>&1
}

build_opencv() {
  local work src
  work=$(mktemp -d "${TMPDIR:-/tmp}/opencv-build.XXXXXX")
  echo "Compilando OpenCV $OPENCV_VERSION com decodificador de QR (alguns minutos)..." >&2
  fetch_opencv_source "$work" || { echo "Não foi possível baixar o código-fonte do OpenCV $OPENCV_VERSION." >&2; return 1; }
  (cd "$work" && for t in opencv_${OPENCV_VERSION}*.orig.tar.* ; do tar xf "$t"; done)
  src=$(find "$work" -maxdepth 1 -type d -name "opencv-${OPENCV_VERSION}*" | head -n1)
  (cd "$src" && tar xf "$work"/opencv_${OPENCV_VERSION}*.debian.tar.*)
  [ -d "$src/debian/3rdparty-$OPENCV_VERSION" ] || { echo "O pacote-fonte não traz debian/3rdparty-$OPENCV_VERSION." >&2; return 1; }
  cp -a "$src/debian/3rdparty-$OPENCV_VERSION/." "$src/3rdparty/"
  local p
  for p in "$OPENCV_PATCHES"/*.patch; do
    [ -f "$p" ] || continue
    (cd "$src" && patch -p1 --forward --quiet < "$p") >&2 || { echo "Não foi possível aplicar $p ao OpenCV." >&2; return 1; }
  done
  local partial="$OPENCV_CACHE.partial"
  rm -rf "$partial"
  cmake -S "$src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$partial" -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
    -DBUILD_LIST=core,imgproc,imgcodecs,objdetect -DWITH_QUIRC=ON \
    -DBUILD_TESTS=OFF -DBUILD_PERF_TESTS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_opencv_apps=OFF \
    -DBUILD_JAVA=OFF -DBUILD_opencv_python3=OFF -DBUILD_opencv_python2=OFF -DBUILD_DOCS=OFF \
    -DWITH_GTK=OFF -DWITH_QT=OFF -DWITH_OPENGL=OFF -DWITH_FFMPEG=OFF -DWITH_GSTREAMER=OFF \
    -DWITH_V4L=OFF -DWITH_1394=OFF -DWITH_IPP=OFF -DWITH_OPENCL=OFF -DWITH_VA=OFF -DWITH_VA_INTEL=OFF \
    -DWITH_PROTOBUF=OFF -DWITH_FLATBUFFERS=OFF -DWITH_EIGEN=OFF -DWITH_LAPACK=OFF -DWITH_OPENEXR=OFF \
    -DWITH_IMGCODEC_HDR=OFF -DWITH_IMGCODEC_SUNRASTER=OFF -DWITH_IMGCODEC_PXM=ON -DWITH_IMGCODEC_PFM=OFF \
    -DWITH_JASPER=OFF -DWITH_OPENJPEG=ON -DWITH_GDAL=OFF -DWITH_GDCM=OFF -DWITH_ITT=OFF \
    -DWITH_PTHREADS_PF=ON -DWITH_TBB=OFF -DWITH_OPENMP=OFF \
    -DBUILD_JPEG=OFF -DBUILD_PNG=OFF -DBUILD_TIFF=OFF -DBUILD_WEBP=OFF -DBUILD_OPENJPEG=OFF -DBUILD_ZLIB=OFF \
    -DOPENCV_GENERATE_PKGCONFIG=OFF -DOPENCV_ENABLE_NONFREE=OFF -DCV_TRACE=OFF >&2
  cmake --build "$work/build" -j "$JOBS" >&2
  cmake --install "$work/build" >&2
  grep -q '^#define HAVE_QUIRC' "$partial/include/opencv4/opencv2/cvconfig.h" ||
    { echo "O OpenCV compilado não tem o decodificador de QR." >&2; return 1; }
  # Only a complete install gets the final name, so a half-finished build is never reused.
  rm -rf "$OPENCV_CACHE"
  mv "$partial" "$OPENCV_CACHE"
  rm -rf "$work"
}

# Prints the folder to hand CMake as OpenCV_DIR, or nothing when the system's OpenCV serves.
provision_opencv() {
  if system_opencv_decodes; then return 0; fi
  if [ ! -f "$OPENCV_CACHE/lib/cmake/opencv4/OpenCVConfig.cmake" ]; then
    build_opencv || return 1
  fi
  echo "$OPENCV_CACHE/lib/cmake/opencv4"
}

# The cache folder ends in a fingerprint of our patches (opencv-patches/) and of the steps that
# build it: a changed patch or recipe names a new folder, so a stale build is never reused.
opencv_impressao() {
  { cat "$OPENCV_PATCHES"/*.patch; declare -f fetch_opencv_source build_opencv; } | sha256sum | cut -c1-12
}
OPENCV_CACHE=${OPENCV_CACHE:-"${XDG_CACHE_HOME:-$HOME/.cache}/extrator-qrcode-pdf/opencv-$OPENCV_VERSION-static-$(opencv_impressao)"}
