#!/usr/bin/env bash
# How long the module takes to end after the conditions dialog is cancelled.
#
#   xvfb-run -a bench/app/cancel_exit.sh BUILD_DIR DEMO_DIR [RUNS]
#
# Runs BUILD_DIR/bin/kebank REESTR_BANK 1 on the demo installation in a
# window, waits for the dialog, presses Escape (the dialog's cancel, the same
# reject as "Прекратить") and prints the time from the key reaching the
# module (its first read of the X connection after the idle dialog) to the
# end of the process. Only those calls are traced, so the figure holds no
# start-up time of the key-sending program. Needs xdotool, strace, python3.
set -euo pipefail
BUILD=$1
DEMO=$2
RUNS=${3:-5}
TRACE=$(mktemp)
trap 'rm -f "$TRACE"' EXIT
for i in $(seq "$RUNS"); do
  strace -f --seccomp-bpf -ttt -e trace=recvmsg,exit_group -o "$TRACE" \
    "$BUILD/bin/kebank" --home "$DEMO" REESTR_BANK 1 >/dev/null 2>&1 &
  pid=$!
  win=""
  for _ in $(seq 400); do
    win=$(xdotool search --name '^REVO$' 2>/dev/null | head -1 || true)
    [ -n "$win" ] && break
    sleep 0.05
  done
  if [ -z "$win" ]; then
    echo "no dialog appeared" >&2
    kill "$pid"
    exit 1
  fi
  sleep 2  # the dialog idle: nothing left to read
  xdotool windowfocus --sync "$win"
  sleep 0.3
  t0=$(date +%s.%N)
  xdotool key Escape
  wait "$pid" || true
  python3 - "$t0" "$TRACE" <<'PY'
import re, sys
t0 = float(sys.argv[1])
key = end = None
for line in open(sys.argv[2]):
    m = re.match(r'\d+\s+(\d+\.\d+)\s+(.*)', line)
    if not m:
        continue
    t, call = float(m.group(1)), m.group(2)
    if key is None and t >= t0 and call.startswith('recvmsg'):
        key = t
    if '+++ exited' in call:
        end = t
print(f"cancel to exit: {end - key:.3f} s")
PY
done
