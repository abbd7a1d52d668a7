#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Idempotent:
# packages already present are skipped, and apt-get runs only when
# something is missing.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git clang libclang-rt-14-dev
  # the linker of the test programs (GNU ld takes a minute per sanitizer build)
  lld
  # the layering check of the test command
  python3-minimal
  # the backtrace of a hung test program (scripts/watch-test.sh)
  gdb
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # platform core
  nlohmann-json3-dev libicu-dev libplist-dev libssl-dev openssl
  # drawing, images and text (fonts pinned: the app names only these)
  libcairo2-dev libpango1.0-dev libfontconfig-dev libharfbuzz-dev libpng-dev libjpeg-dev libgif-dev libwebp-dev
  fonts-noto-cjk fonts-noto-color-emoji fonts-dejavu-core
  # the icon font the drawn images take their glyphs from
  fonts-material-design-icons-iconfont
  # networking, storage (used by the layers above the platform core)
  libcurl4-openssl-dev libboost-dev libsqlite3-dev
  # QR codes
  libzxing-dev
  # time zone data for the date tests
  tzdata
  # media
  libmpg123-dev libopencore-amrnb-dev libmp3lame-dev libsndfile1-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  # the desktop window, and its tests under a virtual X server
  libsdl2-dev xvfb x11-apps imagemagick xdotool
  # web pages: WPE WebKit with the fdo backend's shm buffers (no display, no GPU)
  libwpewebkit-1.1-dev libwpebackend-fdo-1.0-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
