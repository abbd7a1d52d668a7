#!/usr/bin/env bash
# What the app costs while nobody touches it, and how fast it ends: runs
# phoneclient in a window on a virtual X server (Xvfb) against the local
# service host, measures the CPU it uses over SECONDS of idling (from the
# process's /proc/PID/stat ticks) on the login screen and, signed in, in the
# tab shell, and times SIGTERM to its end from both screens.
#
# Usage: bench/window_idle.sh [--build-dir DIR] [--seconds N]
#   (default build-release/, as scripts/run.sh builds; 10 seconds)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build-release"
SECONDS_IDLE=10
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) BUILD="$(cd "$2" && pwd)"; shift 2 ;;
    --seconds) SECONDS_IDLE="$2"; shift 2 ;;
    *) echo "usage: $0 [--build-dir DIR] [--seconds N]" >&2; exit 2 ;;
  esac
done
APP="$BUILD/app/phoneclient"
HOST="$BUILD/devhost/devhost"
for p in "$APP" "$HOST"; do
  [ -x "$p" ] || { echo "window_idle: $p is missing (build it first)" >&2; exit 1; }
done
command -v Xvfb >/dev/null || { echo "window_idle: Xvfb is missing" >&2; exit 1; }

WORK="$(mktemp -d)"
XVFB_PID="" HOST_PID="" APP_PID=""
cleanup() {
  for pid in "$APP_PID" "$HOST_PID" "$XVFB_PID"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  done
  rm -rf "$WORK"
}
trap cleanup EXIT

# The virtual X server picks its own display number.
Xvfb -displayfd 1 -screen 0 800x1000x24 -nolisten tcp >"$WORK/display" 2>/dev/null &
XVFB_PID=$!
for _ in $(seq 1 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$WORK/display")"

"$HOST" --seed "$ROOT/devhost/seed/default.json" --port 0 --dev-controls >"$WORK/host" &
HOST_PID=$!
for _ in $(seq 1 100); do grep -q DEVHOST_LISTENING "$WORK/host" 2>/dev/null && break; sleep 0.1; done
PORT="$(sed -n 's/.*port=\([0-9]*\).*/\1/p' "$WORK/host" | head -1)"

TICKS_PER_SECOND="$(getconf CLK_TCK)"
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
drive() { "$ROOT/scripts/pc-drive" --socket "$WORK/c.sock" "$@" >/dev/null; }

start_app() {
  rm -f "$WORK/c.sock"
  "$APP" --window --home "$WORK/home" --control "$WORK/c.sock" \
    --api-host "http://127.0.0.1:$PORT" >"$WORK/app" 2>"$WORK/app.err" &
  APP_PID=$!
  for _ in $(seq 1 300); do grep -q PHONECLIENT_READY "$WORK/app" 2>/dev/null && break; sleep 0.1; done
  grep -q PHONECLIENT_READY "$WORK/app" || { cat "$WORK/app.err" >&2; exit 1; }
}

# CPU share of one core over the idle spell, after a short settling.
idle_cpu() {
  sleep 2
  local before after
  before="$(cpu_ticks "$APP_PID")"
  sleep "$SECONDS_IDLE"
  after="$(cpu_ticks "$APP_PID")"
  awk -v t=$((after - before)) -v hz="$TICKS_PER_SECOND" -v s="$SECONDS_IDLE" \
    'BEGIN { printf "%.2f%% CPU (%d ticks in %d s)", 100 * t / hz / s, t, s }'
}

# Seconds from SIGTERM to the end of the process.
time_sigterm() {
  local start end
  start="$(date +%s.%N)"
  kill -TERM "$APP_PID"
  wait "$APP_PID" || true
  end="$(date +%s.%N)"
  APP_PID=""
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f s", b - a }'
}

start_app
echo "login screen, idle:  $(idle_cpu)"
echo "login screen, SIGTERM to exit: $(time_sigterm)"

start_app
drive 'tap text=请填写佐维号' 'type text=M000000004' 'tap text=请填写佐维密码' \
  'type text=test-only-4' 'tap text="登 录"' 'wait className=UITabBarButton timeout=30'
echo "tab shell, idle:     $(idle_cpu)"
echo "tab shell, SIGTERM to exit:    $(time_sigterm)"
