#!/usr/bin/env bash
# Builds the module, makes a demo installation (once) and runs the salary
# transfer register on it in batch mode.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
BUILD=${BUILD_DIR:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKEBANK_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j"$(nproc)"
DEMO=${DEMO_DIR:-demo}
if [ ! -f "$DEMO/MYORG.INI" ]; then
  "$BUILD/bin/kebank-demo" "$DEMO" --employees "${EMPLOYEES:-1000}"
fi
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
exec "$BUILD/bin/kebank" --batch --home "$DEMO" REESTR_BANK "${1:-1}"
