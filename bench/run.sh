#!/usr/bin/env bash
# Every large-firm figure in one run:
#   1. the register PDF against the spreadsheet route at 10,000 and 100,000
#      employees (bench/report/anchor.sh);
#   2. the preview's first page (time and peak memory) at 1,000 and 100,000,
#      and the whole preview laid out into its page store (peak memory, find);
#   3. the register's bank-file pass against its I/O baseline (bench_bankfile);
#   4. the whole batch register run, report and bank file, at 100,000.
#
# BUILD_DIR: Release build with -DKEBANK_BUILD_BENCH=ON (default build-rel,
# configured and built here). WORK: demo firms and outputs (default
# /tmp/kebank-anchor). The machine's load shows in elapsed times; processor
# times are printed beside them.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD_DIR:-build-rel}
WORK=${WORK:-/tmp/kebank-anchor}
export BUILD_DIR=$BUILD WORK
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKEBANK_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD" -j"$(nproc)" --target kebank kebank-demo bench_report bench_bankfile >/dev/null
export QT_QPA_PLATFORM=offscreen

echo "== register PDF against the spreadsheet route"
bench/report/anchor.sh 10000 100000

echo
echo "== preview: first page (laid out up to page 1 and painted), then every page into the page store"
for n in 1000 100000; do
  for b in BM_PreviewFirstPage BM_PreviewAllPages; do
    /usr/bin/time -f "  processor time %U s user + %S s system" "$BUILD/bin/bench_report" \
      --benchmark_filter="$b/$n/" 2>&1 | grep -E '^BM_|processor time'
  done
done

echo
echo "== bank-file pass against its I/O baseline"
"$BUILD/bin/bench_bankfile" 2>/dev/null | grep '^Register'

echo
echo "== whole batch register run (report and bank file), 100000 employees"
demo="$WORK/demo100000"
[ -f "$demo/MYORG.INI" ] || "$BUILD/bin/kebank-demo" "$demo" --employees 100000 >/dev/null
rm -f "$demo/libKe_dll.so" && cp "$BUILD/bin/libKe_dll.so" "$demo/libKe_dll.so"  # the library of the build measured
/usr/bin/time -f "%e %U %S %M" -o "$WORK/time.txt" "$BUILD/bin/kebank" --batch --allow-repeat --home "$demo" \
  --pdf "$WORK/whole.pdf" REESTR_BANK 1 >/dev/null 2>"$WORK/stderr.txt" || { cat "$WORK/stderr.txt" >&2; exit 1; }
awk '{ printf "elapsed %.2f s, cpu %.2f s, peak %d MB\n", $1, $2 + $3, $4 / 1024 }' "$WORK/time.txt"
