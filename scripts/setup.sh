#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Quick when everything is there: only missing packages are installed.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev libgl-dev libxcb1-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libboost-dev libicu-dev libgeographiclib-dev libproj-dev proj-data
  fonts-noto-cjk python3 python3-ezdxf libgeos-dev poppler-utils
  xvfb xauth qt6-translations-l10n time
  libzip-dev libpugixml-dev python3-openpyxl libreoffice-calc-nogui zip
  python3-docx libreoffice-writer-nogui
  qt6-image-formats-plugins
  clang-14 libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
