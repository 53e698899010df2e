#!/usr/bin/env bash
# The salary transfer register's PDF against the spreadsheet route, in one run:
# the same number of rows of the register's six columns (made up) converted
# from CSV to PDF by LibreOffice headless, and `kebank --batch --no-file
# REESTR_BANK` on a demo firm of that many employees.
#
#   bench/report/anchor.sh [EMPLOYEES...]      (default: 10000 100000)
#
# BUILD_DIR: a Release build with the module and kebank-demo (default
# build-rel, configured and built here when missing). WORK: where the demo
# firms, the CSV files and the PDFs go (default /tmp/kebank-anchor; demo firms
# are kept for the next run). Prints, per size, elapsed and processor
# (user + system) seconds and peak resident memory of both routes, and their
# ratios: elapsed time is noisy on a shared machine, processor time less so.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${BUILD_DIR:-build-rel}
WORK=${WORK:-/tmp/kebank-anchor}
SIZES=("$@")
((${#SIZES[@]})) || SIZES=(10000 100000)

missing=()
for p in libreoffice-calc-nogui fonts-liberation time; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if [ ! -x "$BUILD/bin/kebank" ] || [ ! -x "$BUILD/bin/kebank-demo" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKEBANK_BUILD_BENCH=ON >/dev/null
  cmake --build "$BUILD" -j"$(nproc)" --target kebank kebank-demo >/dev/null
fi
BIN=$(cd "$BUILD/bin" && pwd)
mkdir -p "$WORK"
export QT_QPA_PLATFORM=offscreen

# The register's six columns: line, holder, card account, amount, personnel
# number, amount withheld.
make_csv() {
  awk -v n="$1" 'BEGIN {
    split("Иванов Петрова Сидоренко Кузнецов Смирнова Попов Васильева Соколов Михайлов Новикова", s, " ");
    split("Александр Мария Сергей Ольга Дмитрий Елена Андрей", f, " ");
    split("Петрович Ивановна Николаевич Сергеевна Викторович Андреевна", p, " ");
    print "№ п/п,Ф.И.О. Держателя,Номер карточного счета,Сумма зачисления,Табельный номер,Сумма взыскания";
    for (i = 1; i <= n; i++)
      printf "%d,%s %s %s,408178108440%08d,%d.%02d,%d,%s\n", i, s[i % 10 + 1], f[i % 7 + 1], p[i % 6 + 1],
             i, 15000 + (i * 37) % 90000, i % 100, 100000 + i, (i % 4 ? "0.00" : "2500.00");
  }' > "$2"
}

# Runs a command under /usr/bin/time; prints "elapsed cpu peak_kb".
measure() {
  local out="$WORK/time.txt"
  /usr/bin/time -f "%e %U %S %M" -o "$out" "$@" >/dev/null 2>"$WORK/stderr.txt" || {
    echo "failed: $*" >&2; cat "$WORK/stderr.txt" >&2; exit 1; }
  awk '{ printf "%.2f %.2f %d\n", $1, $2 + $3, $4 }' "$out"
}

printf '%-9s %-12s %9s %9s %9s %7s\n' employees route elapsed_s cpu_s peak_MB pages
for n in "${SIZES[@]}"; do
  demo="$WORK/demo$n"
  [ -f "$demo/MYORG.INI" ] || "$BIN/kebank-demo" "$demo" --employees "$n" >/dev/null
  # A kept firm gets the payroll library of the build being measured.
  rm -f "$demo/libKe_dll.so" && cp "$BIN/libKe_dll.so" "$demo/libKe_dll.so"
  csv="$WORK/register$n.csv"
  make_csv "$n" "$csv"
  rm -f "$WORK/register$n.pdf"
  read -r lo_e lo_c lo_m < <(measure libreoffice --headless --norestore "-env:UserInstallation=file://$WORK/lo-profile" \
    --infilter="CSV:44,34,76,1" --convert-to pdf --outdir "$WORK" "$csv")
  lo_pages=$(pdfinfo "$WORK/register$n.pdf" 2>/dev/null | awk '/^Pages:/ { print $2 }')
  read -r kb_e kb_c kb_m < <(measure "$BIN/kebank" --batch --no-file --home "$demo" --pdf "$WORK/kebank$n.pdf" REESTR_BANK 1)
  kb_pages=$(pdfinfo "$WORK/kebank$n.pdf" 2>/dev/null | awk '/^Pages:/ { print $2 }')
  printf '%-9s %-12s %9s %9s %9d %7s\n' "$n" spreadsheet "$lo_e" "$lo_c" $((lo_m / 1024)) "${lo_pages:-?}"
  printf '%-9s %-12s %9s %9s %9d %7s\n' "$n" kebank "$kb_e" "$kb_c" $((kb_m / 1024)) "${kb_pages:-?}"
  awk -v a="$kb_e" -v b="$lo_e" -v c="$kb_c" -v d="$lo_c" -v n="$n" \
    'BEGIN { printf "%-9s ratio kebank/spreadsheet: elapsed %.2f, cpu %.2f\n", n, a / b, c / d }'
done
