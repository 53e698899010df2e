#!/usr/bin/env bash
# How soon the check before sending shows its progress after OK in the
# conditions dialog, and how soon "Отмена" there brings the conditions back.
#
#   xvfb-run -a -s '-screen 0 1024x768x24' bench/app/check_progress.sh BUILD_DIR DEMO_DIR [CANCEL_AFTER]
#
# Runs BUILD_DIR/bin/kebank REESTR_BANK 1 on the demo installation in a
# window, presses OK (Enter on the dialog's default button), and times the
# progress window's first appearance; after CANCEL_AFTER seconds (default 1)
# it presses Escape in the progress window (its "Отмена") and times the
# conditions' return. Figures are as seen through xdotool's polling (a few
# hundredths of a second). The settings file must come out unchanged: the
# script says so. Needs xdotool and python3.
set -euo pipefail
BUILD=$1
DEMO=$2
CANCEL_AFTER=${3:-1}
SETTINGS="$DEMO/FIRMA/KELTA.INI"
BEFORE=$(mktemp)
trap 'rm -f "$BEFORE"' EXIT
cp "$SETTINGS" "$BEFORE"
"$BUILD/bin/kebank" --home "$DEMO" REESTR_BANK 1 >/dev/null 2>&1 &
pid=$!
python3 - "$CANCEL_AFTER" <<'PY'
import subprocess, sys, time
cancel_after = float(sys.argv[1])
def shown(name):
    r = subprocess.run(['xdotool', 'search', '--onlyvisible', '--name', name], capture_output=True, text=True)
    return r.stdout.split()
def wait(pred, limit):
    t0 = time.time()
    while time.time() - t0 < limit:
        if pred():
            return time.time() - t0
        time.sleep(0.01)
    sys.exit('timed out')
wait(lambda: shown('^REVO$'), 60)
time.sleep(2)  # the dialog idle
subprocess.run(['xdotool', 'windowfocus', '--sync', shown('^REVO$')[0]])
subprocess.run(['xdotool', 'key', 'Return'])
print('progress on screen after OK: %.2f s' % wait(lambda: shown('^Проверка перед отправкой$'), 60))
time.sleep(cancel_after)
progress = shown('^Проверка перед отправкой$')
if not progress:
    sys.exit('the check ended before Cancel: use a larger demo or a smaller CANCEL_AFTER')
subprocess.run(['xdotool', 'windowfocus', '--sync', progress[0]])
subprocess.run(['xdotool', 'key', 'Escape'])
print('conditions back after Cancel: %.2f s' %
      wait(lambda: shown('^REVO$') and not shown('^Проверка перед отправкой$'), 60))
subprocess.run(['xdotool', 'key', 'Escape'])  # the conditions closed: the module ends
PY
wait "$pid" || true
cmp -s "$SETTINGS" "$BEFORE" && echo "settings unchanged" || echo "SETTINGS CHANGED"
