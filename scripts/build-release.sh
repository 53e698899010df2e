#!/usr/bin/env bash
# Builds what the tests do not: the Release configuration with the
# benchmarks, and the libFuzzer targets with clang. Each benchmark program is
# started once to list its cases (nothing is measured), and each fuzz target
# runs a few seconds from the table engine's reference files, so that neither
# rots unnoticed. Prints how long each part took.
set -euo pipefail
cd "$(dirname "$0")/.."
RELEASE=${RELEASE_BUILD_DIR:-build-release}
FUZZ=${FUZZ_BUILD_DIR:-build-fuzz}
FUZZ_SECONDS=${FUZZ_SECONDS:-5}

started=$SECONDS
cmake -S . -B "$RELEASE" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKEBANK_BUILD_TESTS=OFF \
      -DKEBANK_BUILD_BENCH=ON >/dev/null
cmake --build "$RELEASE" -j"$(nproc)"
benches=(xbase_bench bench_bankfile bench_report dialog_bench bench_check)
for b in "${benches[@]}"; do
  QT_QPA_PLATFORM=offscreen "$RELEASE/bin/$b" --benchmark_list_tests >/dev/null
done
echo "Release build with benchmarks: $((SECONDS - started)) s"

started=$SECONDS
cmake -S . -B "$FUZZ" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEBANK_BUILD_TESTS=OFF \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKEBANK_BUILD_FUZZ=ON >/dev/null
targets=(fuzz_dbf_header fuzz_ntx_reader fuzz_expr_parser)
cmake --build "$FUZZ" -j"$(nproc)" --target "${targets[@]}"
# Seeds: the reference tables for the header reader, the reference indexes
# for the index reader; the expression parser starts from nothing. New
# inputs go to a scratch corpus, never into the fixtures.
seeds=$(mktemp -d)
trap 'rm -rf "$seeds"' EXIT
mkdir -p "$seeds"/{dbf,ntx,expr,corpus}
cp tests/fixtures/xbase/*.DBF "$seeds/dbf/"
cp tests/fixtures/xbase/*.ntx tests/fixtures/xbase/*.NTX "$seeds/ntx/"
declare -A seedOf=([fuzz_dbf_header]=dbf [fuzz_ntx_reader]=ntx [fuzz_expr_parser]=expr)
for t in "${targets[@]}"; do
  rm -rf "$seeds/corpus" && mkdir "$seeds/corpus"
  "$FUZZ/bin/$t" -max_total_time="$FUZZ_SECONDS" -print_final_stats=0 "$seeds/corpus" "$seeds/${seedOf[$t]}" \
    >"$seeds/$t.log" 2>&1 || { cat "$seeds/$t.log"; echo "$t failed" >&2; exit 1; }
done
echo "Fuzz targets (clang) built and run ${FUZZ_SECONDS} s each: $((SECONDS - started)) s"
