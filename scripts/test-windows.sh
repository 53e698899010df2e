#!/usr/bin/env bash
# Builds the core (everything that needs no Qt) for 64-bit Windows with
# Debian's MinGW-w64 and runs its tests under Wine: no Windows machine and no
# display needed. Called by scripts/test.sh after the Linux tests.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${WIN_BUILD_DIR:-build-win}
seconds() { date +%s; }

t0=$(seconds)
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
      -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-O1" >/dev/null
cmake --build "$BUILD" -j"$(nproc)"
t1=$(seconds)

# A Wine installation of its own in the build folder, made once; no window.
export WINEPREFIX=$PWD/$BUILD/wine
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export DISPLAY=
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot --init >/dev/null 2>&1 || true
  wineserver --wait || true
fi
set +e
ctest --test-dir "$BUILD" --output-on-failure -j"$(nproc)"
rc=$?
set -e
wineserver --kill >/dev/null 2>&1 || true
t2=$(seconds)
echo "Windows core: build $((t1 - t0)) s, tests under Wine $((t2 - t1)) s"
exit $rc
