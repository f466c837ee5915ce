#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; does nothing when all are present.
# "bootstrap.sh fuzz" adds clang and its run-times for the fuzz and sanitizer builds.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config clang-format
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  bison flex
  libsdl2-dev libepoxy-dev libgl1-mesa-dri xvfb xauth
  libopenal-dev libopenal1 libsndfile1-dev libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
  libxvidcore-dev
  libboost-thread-dev libboost-date-time-dev
  libstb-dev libsquish-dev libxml2-dev zlib1g-dev libdeflate-dev fonts-dejavu-core libpng-dev libimagequant-dev
  liblua5.4-dev libluajit-5.1-dev
)
if [[ "${1:-}" == fuzz ]]; then
  packages+=(clang lld libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "bootstrap: installing ${missing[*]}"
sudo=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "bootstrap: run as root or install sudo" >&2; exit 1; }
  sudo=(sudo)
fi
"${sudo[@]}" apt-get update -qq
# sudo drops the caller's environment: the setting travels inside the command.
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
