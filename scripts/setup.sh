#!/usr/bin/env bash
# Installs what the build, the tests and the demo need on Debian 12.
# Safe to run again: installs only what is missing.
set -euo pipefail
PKGS=(build-essential cmake ninja-build pkg-config
      qt6-base-dev qt6-base-dev-tools libgl1-mesa-dev
      libgtest-dev libgmock-dev libbenchmark-dev
      qt6-translations-l10n
      libssl-dev zlib1g-dev
      fonts-liberation fonts-dejavu-core poppler-utils
      clang libclang-rt-14-dev
      # the Windows build of the core and its tests (scripts/test-windows.sh)
      g++-mingw-w64-x86-64-posix googletest wine64 wine
      # system error texts under a Russian locale (a test reads them)
      locales)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
# The Russian UTF-8 locale, for the test of system error texts in messages.
if ! locale -a 2>/dev/null | grep -qix 'ru_RU.utf8'; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO sed -i 's/^# *\(ru_RU.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  $SUDO locale-gen >/dev/null
fi
