#!/usr/bin/env bash
# Installs the Debian packages Tovan builds, runs and tests with; skips what is present.
set -euo pipefail

packages=(
  cmake ninja-build g++ make pkg-config git openssl ca-certificates
  qt6-base-dev qt6-multimedia-dev
  libgloox-dev libpcre2-dev libjpeg-dev libcurl4-openssl-dev libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  prosody lua-unbound
  libqt6svg6 fonts-noto-cjk fonts-arphic-ukai qt6-translations-l10n python3
  xvfb openbox imagemagick xdotool xclip
  clang libclang-rt-14-dev lld
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
