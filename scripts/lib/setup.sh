#!/usr/bin/env bash
# Shared set-up of scripts/run and scripts/test: installs what is missing, provisions an
# OpenCV that can decode QR codes, configures and builds. Sourced, not run.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# SANITIZE=1: AddressSanitizer and UndefinedBehaviorSanitizer, in a build folder of its own.
SANITIZE=${SANITIZE:-}
if [ -n "$SANITIZE" ]; then
  BUILD_DIR=${BUILD_DIR:-"$ROOT/build-sanitize"}
else
  BUILD_DIR=${BUILD_DIR:-"$ROOT/build"}
fi
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Debian packages the build, the tests and the app need.
DEB_PACKAGES=(
  build-essential cmake ninja-build pkg-config git patch
  libmupdf-dev libfreetype-dev libharfbuzz-dev libjbig2dec0-dev libopenjp2-7-dev
  libjpeg-dev zlib1g-dev libmujs-dev libgumbo-dev
  libwxgtk3.2-dev libgtk-3-dev libgtest-dev libboost-stacktrace-dev
  libpng-dev libtiff-dev libwebp-dev
  xvfb xauth openbox xclip
)

# Installs those of the named Debian packages that are missing.
instalar_pacotes() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Instalando pacotes: ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

install_packages() { instalar_pacotes "${DEB_PACKAGES[@]}"; }

source "$ROOT/scripts/lib/opencv.sh"

configure_and_build() {
  local opencv_dir
  opencv_dir=$(provision_opencv)
  local sanitize_flags=()
  if [ -n "$SANITIZE" ]; then
    # Every undefined behaviour ends the test that meets it, as a memory error does.
    local f="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
    sanitize_flags=(-DCMAKE_C_FLAGS="$f" -DCMAKE_CXX_FLAGS="$f"
                    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined")
  fi
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    ${opencv_dir:+-DOpenCV_DIR="$opencv_dir"} "${sanitize_flags[@]}" >/dev/null
  cmake --build "$BUILD_DIR" -j "$JOBS"
}
