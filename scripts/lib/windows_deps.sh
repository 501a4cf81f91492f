# Cross-builds, once, every library the Windows program links statically: each into its own
# versioned prefix under the cache folder, installed under a .partial name and renamed only when
# complete, so a half-finished build is never taken for a finished one. Sources come from
# Debian's own source packages (windows_fontes.sh); zlib is Debian's libz-mingw-w64-dev.
# Sourced by scripts/windows, after opencv.sh (for debian_archive_uri).

WIN_HOST=x86_64-w64-mingw32
WIN_CACHE=${WIN_CACHE:-"${XDG_CACHE_HOME:-$HOME/.cache}/extrator-qrcode-pdf"}
WIN_FONTES="$WIN_CACHE/win64-fontes"
WIN_LOGS="$WIN_CACHE/win64-logs"
WIN_TOOLCHAIN="$ROOT/cmake/mingw-w64-x86_64.cmake"
WIN_SYSROOT="/usr/$WIN_HOST"

WIN_CC="$WIN_HOST-gcc-posix"
WIN_CXX="$WIN_HOST-g++-posix"

# Runs the recipe $2 (a shell function taking the .partial prefix and a job count $3) for the
# prefix $1 unless it is already complete. Output goes to a log beside the cache; on failure its
# end is shown.
construir_dependencia() {
  local prefixo=$1 receita=$2 jobs=$3 nome log
  [ -f "$prefixo/.completo" ] && return 0
  nome=$(basename "$prefixo")
  mkdir -p "$WIN_LOGS"
  log="$WIN_LOGS/$nome.log"
  echo "Compilando $nome para Windows (log em $log)..." >&2
  rm -rf "$prefixo.partial"
  mkdir -p "$prefixo.partial"
  local inicio=$SECONDS rc=0
  # Run as a job of its own and waited for: inside an `if` or `||`, bash would ignore set -e in
  # the recipe and a failing step would go unnoticed.
  ( set -euo pipefail; "$receita" "$prefixo.partial" "$jobs" ) > "$log" 2>&1 &
  wait $! || rc=$?
  if [ $rc -ne 0 ]; then
    tail -n 40 "$log" >&2
    echo "Falhou a compilação de $nome; log completo em $log" >&2
    return 1
  fi
  # Configuration scripts and files (wx-config, .pc, CMake exports) name the folder they were
  # installed to: made to name the final one.
  { grep -rlI --null -F "$prefixo.partial" "$prefixo.partial" || true; } |
    xargs -0 -r sed -i "s|$prefixo.partial|$prefixo|g"
  touch "$prefixo.partial/.completo"
  rm -rf "$prefixo"
  mv "$prefixo.partial" "$prefixo"
  echo "$nome pronto em $((SECONDS - inicio)) s." >&2
}

# A scratch folder for one build, removed by the recipe when it ends well.
pasta_de_obra() {
  mktemp -d "${TMPDIR:-/tmp}/extrator-win64-$1.XXXXXX"
}

receita_png() {
  local p=$1 jobs=$2 obra src
  obra=$(pasta_de_obra png)
  src=$(desempacotar_fonte libpng1.6 "$WIN_FONTES" "$obra")
  (cd "$src" && ./configure --host=$WIN_HOST --prefix="$p" --disable-shared --enable-static \
      CC=$WIN_CC CPPFLAGS="-I$WIN_SYSROOT/include" LDFLAGS="-L$WIN_SYSROOT/lib" &&
    make -j "$jobs" && make install)
  rm -rf "$obra"
}

receita_jpeg() {
  local p=$1 jobs=$2 obra src
  obra=$(pasta_de_obra jpeg)
  src=$(desempacotar_fonte libjpeg-turbo "$WIN_FONTES" "$obra")
  cmake -S "$src" -B "$obra/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$WIN_TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$p" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
    -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF -DCMAKE_INSTALL_LIBDIR="$p/lib"
  cmake --build "$obra/build" -j "$jobs"
  cmake --install "$obra/build"
  rm -rf "$obra"
}

# wxWidgets for MSW against the cross-built PNG and JPEG libraries (Debian's tarball strips wx's
# own copies); no TIFF or expat, regex built in, and none of the big controls the window does
# not use (which would double the build time).
receita_wx() {
  local p=$1 jobs=$2 obra src
  obra=$(pasta_de_obra wx)
  src=$(desempacotar_fonte wxwidgets3.2 "$WIN_FONTES" "$obra")
  mkdir -p "$obra/build"
  (cd "$obra/build" && "$src/configure" --host=$WIN_HOST --prefix="$p" --disable-shared --with-msw \
      --with-zlib=sys --with-libpng=sys --with-libjpeg=sys --without-libtiff --without-expat \
      --with-regex=builtin --without-opengl --disable-mediactrl --disable-webview \
      --disable-stc --disable-propgrid --disable-ribbon --disable-richtext --disable-aui \
      CC=$WIN_CC CXX=$WIN_CXX \
      CPPFLAGS="-I$WIN_PNG/include -I$WIN_JPEG/include" LDFLAGS="-L$WIN_PNG/lib -L$WIN_JPEG/lib" &&
    make -j "$jobs" && make install)
  corrigir_wx_config "$p"
  rm -rf "$obra"
}

# bin/wx-config links to the .partial folder of the install: made a relative link.
corrigir_wx_config() {
  local p=$1 config
  config=$(find "$p/lib/wx/config" -type f | head -n1)
  ln -sfn "../lib/wx/config/$(basename "$config")" "$p/bin/wx-config"
}

# MuPDF with its third-party libraries in its own thirdparty/ folder, as upstream builds them:
# Debian's +ds tarball strips them, so they come from their own Debian source packages. No
# colour management (FZ_ENABLE_ICC=0): MuPDF needs the lcms2mt fork, which Debian does not
# have, so lcms2 is declared "system" with nothing to link. No CJK, SIL or Noto fonts (TOFU):
# the base-14 fonts are enough for the documents this program reads.
receita_mupdf() {
  local p=$1 jobs=$2 obra src par
  obra=$(pasta_de_obra mupdf)
  src=$(desempacotar_fonte mupdf "$WIN_FONTES" "$obra")
  aplicar_patches_debian "$src"
  for par in freetype:freetype harfbuzz:harfbuzz jbig2dec:jbig2dec openjpeg2:openjpeg \
             mujs:mujs gumbo-parser:gumbo-parser; do
    local pacote=${par%%:*} pasta=${par##*:} dir
    dir=$(desempacotar_fonte "$pacote" "$WIN_FONTES" "$obra/fontes")
    rm -rf "$src/thirdparty/$pasta"
    mv "$dir" "$src/thirdparty/$pasta"
  done
  # OpenJPEG's configuration headers are made by its CMake build, which MuPDF does not run.
  local opj="$src/thirdparty/openjpeg/src/lib/openjp2"
  printf '#define OPJ_HAVE_STDINT_H 1\n#define OPJ_HAVE_INTTYPES_H 1\n#define OPJ_VERSION_MAJOR 2\n#define OPJ_VERSION_MINOR 5\n#define OPJ_VERSION_BUILD 0\n' \
    > "$opj/opj_config.h"
  printf '#define OPJ_PACKAGE_VERSION "2.5.0"\n' > "$opj/opj_config_private.h"
  # The base-14 fonts, rebuilt as CFF from Debian's URW fonts as Debian's own package does.
  (cd "$src/resources/fonts/urw" && mkdir -p input &&
    for f in /usr/share/fonts/type1/urw-base35/*.t1 /usr/share/fonts/type1/urw-base35/*.afm; do
      ln -sf "$f" "input/$(basename "$f")"; done &&
    mv input/D050000L.afm input/Dingbats.afm && mv input/D050000L.t1 input/Dingbats.t1 &&
    PATH="$PATH:/usr/libexec/afdko" bash tocff.sh && mv D050000L.cff Dingbats.cff)
  ls "$src"/resources/fonts/urw/NimbusSans-Regular.cff >/dev/null
  # The CMaps, made by MuPDF's own script.
  (cd "$src" && mkdir -p source/pdf/cmaps && sh scripts/runcmapdump.sh > /dev/null)
  make -C "$src" -j "$jobs" OS=MINGW build=release prefix="$p" \
    CC=$WIN_CC CXX=$WIN_CXX AR=$WIN_HOST-ar RANLIB=$WIN_HOST-ranlib LD=$WIN_HOST-ld CC_FOR_BUILD=cc \
    PKG_CONFIG=false HAVE_X11=no HAVE_GLUT=no HAVE_CURL=no HAVE_LIBCRYPTO=no HAVE_OBJCOPY=no \
    USE_SYSTEM_LIBJPEG=yes USE_SYSTEM_ZLIB=yes USE_SYSTEM_LCMS2=yes SYS_LCMS2_CFLAGS= SYS_LCMS2_LIBS= \
    SYS_LIBJPEG_CFLAGS="-I$WIN_JPEG/include" SYS_LIBJPEG_LIBS="-L$WIN_JPEG/lib -ljpeg" \
    SYS_ZLIB_CFLAGS= SYS_ZLIB_LIBS=-lz \
    XCFLAGS="-DTOFU -DTOFU_CJK -DTOFU_SIL -DFZ_ENABLE_ICC=0 -Dinline=inline" \
    install-libs
  rm -rf "$obra"
}

# OpenCV 4.10 with the embedded quirc decoder, only the modules and the codecs (PNG, JPEG) the
# program uses. zlib is named as the static library: CMake would otherwise take the DLL's
# import library.
receita_opencv() {
  local p=$1 jobs=$2 obra src patch_
  obra=$(pasta_de_obra opencv)
  src=$(desempacotar_fonte opencv "$WIN_FONTES" "$obra")
  mkdir -p "$src/3rdparty"
  cp -a "$src/debian/3rdparty-4.10.0/quirc" "$src/3rdparty/quirc"
  aplicar_patches_debian "$src"
  # Our own changes, the same the Linux build applies (opencv.sh).
  for patch_ in "$OPENCV_PATCHES"/*.patch; do
    [ -f "$patch_" ] || continue
    patch -d "$src" -p1 -N -s < "$patch_" >&2
  done
  cmake -S "$src" -B "$obra/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$WIN_TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$p" -DBUILD_SHARED_LIBS=OFF \
    -DBUILD_LIST=core,imgproc,imgcodecs,objdetect -DWITH_QUIRC=ON \
    -DBUILD_TESTS=OFF -DBUILD_PERF_TESTS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_opencv_apps=OFF \
    -DBUILD_JAVA=OFF -DBUILD_opencv_python3=OFF -DBUILD_opencv_python2=OFF -DBUILD_DOCS=OFF \
    -DENABLE_PRECOMPILED_HEADERS=OFF -DOPENCV_GENERATE_PKGCONFIG=OFF -DCV_TRACE=OFF \
    -DWITH_PNG=ON -DWITH_JPEG=ON -DWITH_TIFF=OFF -DWITH_WEBP=OFF -DWITH_OPENJPEG=OFF \
    -DWITH_JASPER=OFF -DWITH_OPENEXR=OFF -DWITH_AVIF=OFF -DWITH_SPNG=OFF -DWITH_IMGCODEC_HDR=OFF \
    -DWITH_IMGCODEC_SUNRASTER=OFF -DWITH_IMGCODEC_PXM=OFF -DWITH_IMGCODEC_PFM=OFF \
    -DWITH_GDAL=OFF -DWITH_GDCM=OFF -DWITH_FFMPEG=OFF -DWITH_GSTREAMER=OFF -DWITH_MSMF=OFF \
    -DWITH_DSHOW=OFF -DWITH_DIRECTX=OFF -DWITH_OPENCL=OFF -DWITH_WIN32UI=OFF -DWITH_ADE=OFF \
    -DWITH_PROTOBUF=OFF -DWITH_FLATBUFFERS=OFF -DWITH_EIGEN=OFF -DWITH_LAPACK=OFF -DWITH_IPP=OFF \
    -DWITH_ITT=OFF -DWITH_TBB=OFF -DWITH_OPENMP=OFF -DWITH_QT=OFF -DWITH_GTK=OFF -DWITH_VTK=OFF \
    -DBUILD_ZLIB=OFF -DBUILD_PNG=OFF -DBUILD_JPEG=OFF -DBUILD_TIFF=OFF -DBUILD_WEBP=OFF \
    -DZLIB_LIBRARY="$WIN_SYSROOT/lib/libz.a" -DZLIB_INCLUDE_DIR="$WIN_SYSROOT/include" \
    -DPNG_LIBRARY="$WIN_PNG/lib/libpng16.a" -DPNG_PNG_INCLUDE_DIR="$WIN_PNG/include" \
    -DJPEG_LIBRARY="$WIN_JPEG/lib/libjpeg.a" -DJPEG_INCLUDE_DIR="$WIN_JPEG/include"
  cmake --build "$obra/build" -j "$jobs"
  cmake --install "$obra/build"
  grep -rq '^#define HAVE_QUIRC' "$p" --include=cvconfig.h
  rm -rf "$obra"
}

# GoogleTest from the sources Debian's googletest package installs.
receita_gtest() {
  local p=$1 jobs=$2 obra
  obra=$(pasta_de_obra gtest)
  cmake -S /usr/src/googletest -B "$obra/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$WIN_TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$p" -DBUILD_GMOCK=OFF
  cmake --build "$obra/build" -j "$jobs"
  cmake --install "$obra/build"
  rm -rf "$obra"
}

# Boost's header-only parts (stacktrace types, demangling) are the same for every target; the
# prefix only points at Debian's headers, so that no other folder of /usr/include is seen.
receita_boost() {
  local p=$1
  mkdir -p "$p/include"
  ln -s /usr/include/boost "$p/include/boost"
}

# Every dependency, the independent ones side by side; the job count is shared by what runs at once.
provisionar_dependencias_windows() {
  local jobs=$1 falhou=0
  local metade=$(( (jobs + 1) / 2 ))
  construir_dependencia "$WIN_BOOST" receita_boost 1 || return 1
  construir_dependencia "$WIN_PNG" receita_png "$metade" & local a=$!
  construir_dependencia "$WIN_JPEG" receita_jpeg "$metade" & local b=$!
  construir_dependencia "$WIN_GTEST" receita_gtest "$metade" & local c=$!
  wait $a || falhou=1; wait $b || falhou=1; wait $c || falhou=1
  [ $falhou -eq 0 ] || return 1
  # wxWidgets is the longest; OpenCV next; MuPDF the shortest.
  local j_wx=$(( jobs * 5 / 10 )) j_cv=$(( jobs * 3 / 10 ))
  [ $j_wx -ge 1 ] || j_wx=1; [ $j_cv -ge 1 ] || j_cv=1
  local j_mu=$(( jobs - j_wx - j_cv )); [ $j_mu -ge 1 ] || j_mu=1
  construir_dependencia "$WIN_WX" receita_wx "$j_wx" & a=$!
  construir_dependencia "$WIN_OPENCV" receita_opencv "$j_cv" & b=$!
  construir_dependencia "$WIN_MUPDF" receita_mupdf "$j_mu" & c=$!
  wait $a || falhou=1; wait $b || falhou=1; wait $c || falhou=1
  return $falhou
}

# The source packages, fetched once into the cache.
baixar_fontes_windows() {
  local p
  for p in libpng1.6 libjpeg-turbo wxwidgets3.2 mupdf freetype harfbuzz jbig2dec openjpeg2 mujs; do
    baixar_fonte bookworm "$p" "$WIN_FONTES" || return 1
  done
  for p in gumbo-parser opencv; do
    baixar_fonte trixie "$p" "$WIN_FONTES" || return 1
  done
}

# The prefix of each dependency ends in a fingerprint of what builds it: its recipe, the shared
# steps every recipe takes and, for OpenCV, our patches. A changed recipe or patch names a new
# folder, so a stale build is never reused; an unchanged one keeps its folder.
impressao_da_receita() {
  local parte
  {
    for parte in "$@" pasta_de_obra desempacotar_fonte aplicar_patches_debian; do
      if [ -f "$parte" ]; then cat "$parte"; else declare -f "$parte"; fi
    done
  } | sha256sum | cut -c1-12
}
WIN_PNG="$WIN_CACHE/win64-libpng-1.6.39-$(impressao_da_receita receita_png)"
WIN_JPEG="$WIN_CACHE/win64-libjpeg-turbo-2.1.5-$(impressao_da_receita receita_jpeg)"
WIN_WX="$WIN_CACHE/win64-wxwidgets-3.2.2-$(impressao_da_receita receita_wx corrigir_wx_config)"
WIN_MUPDF="$WIN_CACHE/win64-mupdf-1.21.1-$(impressao_da_receita receita_mupdf)"
WIN_OPENCV="$WIN_CACHE/win64-opencv-4.10.0-$(impressao_da_receita receita_opencv "$OPENCV_PATCHES"/*.patch)"
WIN_GTEST="$WIN_CACHE/win64-googletest-1.12.1-$(impressao_da_receita receita_gtest)"
WIN_BOOST="$WIN_CACHE/win64-boost-headers-$(impressao_da_receita receita_boost)"
