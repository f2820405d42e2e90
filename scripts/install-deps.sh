#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the guest fixtures need.
# Idempotent and non-interactive; run as root or through sudo.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config python3
  gcc-mipsel-linux-gnu binutils-mipsel-linux-gnu
  libgtest-dev libgmock-dev libbenchmark-dev
  libssl-dev zlib1g-dev liblzma-dev libflac-dev libzstd-dev
  libdeflate-dev libzip-dev
  libfmt-dev libtoml11-dev nlohmann-json3-dev libxxhash-dev libwebp-dev libstb-dev libjpeg-dev
  libsdl2-dev xvfb xauth libxtst-dev xdotool
  libgl-dev libegl-dev libegl-mesa0 libgl1-mesa-dri
  libimgui-dev fonts-lato fonts-noto-core
  libfreetype-dev libharfbuzz-dev fonts-noto-color-emoji fonts-dejavu-core
  libvulkan-dev mesa-vulkan-drivers vulkan-validationlayers glslang-tools spirv-tools
  mame-tools genisoimage xorriso xdelta3
  tcc strace gdb
  curl openssl imagemagick netcat-openbsd
  clang-14 libclang-rt-14-dev
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "install-deps: all packages present"
fi
