#!/usr/bin/env bash
# Installs what the build, the tests and the demo need on Debian 12.
# Safe to run again: installs only what is missing.
set -euo pipefail
PKGS=(build-essential cmake ninja-build pkg-config
      qt6-base-dev qt6-base-dev-tools libgl1-mesa-dev
      libgtest-dev libgmock-dev libbenchmark-dev
      qt6-translations-l10n
      libssl-dev
      fonts-liberation fonts-dejavu-core poppler-utils
      clang libclang-rt-14-dev)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
