#!/usr/bin/env bash
# The kill probe at full length: a friend writes to the account as fast as
# the host answers while the app is killed with SIGKILL at a random moment
# and started again on the same home, then the unread and history
# synchronisations run. Two ways, ROUNDS rounds each (default 20): the friend
# keeps writing across the restart, or stops before it. It runs the
# end-to-end test KillRestartTest with more rounds and a seed of its own, and
# sums its "kill-round" lines: messages sent while the app was down, missing
# after the sync (must be 0), the time from the sync to every message stored,
# and SQLite's integrity check after every kill and every sync.
#
# Usage: bench/kill_probe.sh [--build-dir DIR] [--rounds N] [--seed N]
#   (default build/, the test build that scripts/test.sh makes; its
#   app_e2e_tests and phoneclient must be built)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build"
ROUNDS=20
SEED="$(date +%s)"
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) BUILD="$(cd "$2" && pwd)"; shift 2 ;;
    --rounds) ROUNDS="$2"; shift 2 ;;
    --seed) SEED="$2"; shift 2 ;;
    *) echo "usage: $0 [--build-dir DIR] [--rounds N] [--seed N]" >&2; exit 2 ;;
  esac
done
TESTS="$BUILD/tests/app_e2e_tests"
[ -x "$TESTS" ] || { echo "kill_probe: $TESTS is missing (build app_e2e_tests first)" >&2; exit 1; }

OUT="$(mktemp)"
trap 'rm -f "$OUT"' EXIT
echo "kill probe: $ROUNDS rounds a way, seed $SEED, $TESTS"
set +e
(cd "$BUILD" && PC_KILL_ROUNDS="$ROUNDS" PC_KILL_SEED="$SEED" \
  "$TESTS" --gtest_filter='KillRestartTest.*') >"$OUT" 2>&1
STATUS=$?
set -e
grep '^kill-round' "$OUT" || true
python3 - "$OUT" <<'PY'
import re, statistics, sys
rows = {}
for line in open(sys.argv[1], encoding="utf-8", errors="replace"):
    if not line.startswith("kill-round "):
        continue
    f = dict(kv.split("=", 1) for kv in line.split()[1:])
    rows.setdefault(f["mode"], []).append(f)
def spread(values):
    return "%g / %g / %g" % (min(values), statistics.median(values), max(values))
for mode, fs in rows.items():
    down = [int(f["sent_while_down"]) for f in fs]
    missing = [int(f["missing"]) for f in fs]
    ms = [float(f["caught_up_ms"]) for f in fs]
    bad = sum(1 for f in fs if f["integrity"] != "ok")
    print(f"{mode}: {len(fs)} rounds; sent while down {sum(down)} "
          f"(min/median/max a round {spread(down)}); missing {sum(missing)}; "
          f"caught up in ms (min/median/max) {spread(ms)}; integrity failures {bad}")
PY
if [ "$STATUS" -ne 0 ]; then
  echo "kill probe: the test failed (status $STATUS); its output:" >&2
  tail -50 "$OUT" >&2
fi
exit "$STATUS"
