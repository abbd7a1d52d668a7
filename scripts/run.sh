#!/usr/bin/env bash
# Runs the app against the local service host: installs what is missing,
# builds both in release mode, starts devhost on a free loopback port with
# the default seed and its test controls, then phoneclient against it — in a
# window when there is a display, else headless with a control socket.
# Ctrl+C (or closing the window) stops both. The host's state is kept across
# runs in a folder beside the app's home, so the next run finds the session
# it left; --fresh starts both over.
#
#   scripts/run.sh [--headless | --window] [--port N] [--home DIR]
#                  [--control PATH] [--seed FILE] [--fresh] [--screen 375x812]
#                  [--voice-input FILE] [--audio-out DIR] [--camera]
#                  [--build-dir DIR] [--no-build] [--skip-setup]
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="$ROOT/build-release"
PORT=0
HOME_DIR=""
CONTROL=""
SEED=""
FRESH=0
MODE=""
SCREEN=""
WEB_ENGINE=""
VOICE_INPUT=""
AUDIO_OUT=""
CAMERA=0
BUILD=1
SETUP=1
JOBS="${JOBS:-$(nproc)}"

usage() {
  sed -n '2,13p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
  exit "${1:-0}"
}

while [ $# -gt 0 ]; do
  case "$1" in
    --headless) MODE=headless ;;
    --window) MODE=window ;;
    --port) PORT="${2:?--port needs a number}"; shift ;;
    --home) HOME_DIR="${2:?--home needs a folder}"; shift ;;
    --control) CONTROL="${2:?--control needs a socket path}"; shift ;;
    --seed) SEED="${2:?--seed needs a file}"; shift ;;
    --fresh) FRESH=1 ;;
    --screen) SCREEN="${2:?--screen needs a size}"; shift ;;
    --web-engine) WEB_ENGINE="${2:?--web-engine needs wpe or fake}"; shift ;;
    --voice-input) VOICE_INPUT="${2:?--voice-input needs a sound file}"; shift ;;
    --audio-out) AUDIO_OUT="${2:?--audio-out needs a folder}"; shift ;;
    --camera) CAMERA=1 ;;
    --build-dir) BUILD_DIR="${2:?--build-dir needs a folder}"; shift ;;
    --no-build) BUILD=0 ;;
    --skip-setup) SETUP=0 ;;
    -h|--help) usage 0 ;;
    *) echo "run.sh: unknown option $1" >&2; usage 2 ;;
  esac
  shift
done

case "$PORT" in
  ''|*[!0-9]*) echo "run.sh: --port wants a number" >&2; exit 2 ;;
esac

# The app's home as the app itself would choose it, so the host's state
# can sit beside it.
if [ -z "$HOME_DIR" ]; then
  if [ -n "${XDG_DATA_HOME:-}" ]; then
    HOME_DIR="$XDG_DATA_HOME/phoneclient"
  elif [ -n "${HOME:-}" ]; then
    HOME_DIR="$HOME/.local/share/phoneclient"
  else
    echo "run.sh: no --home given and neither XDG_DATA_HOME nor HOME is set" >&2; exit 2
  fi
fi
HOME_DIR="${HOME_DIR%/}"
[ -n "$HOME_DIR" ] || { echo "run.sh: --home wants a folder other than /" >&2; exit 2; }
STATE_DIR="$HOME_DIR-devhost"
STATE="$STATE_DIR/state.json"

if [ "$FRESH" = 1 ]; then
  # Only what the app and the host keep: the app's sandbox folders and the
  # host's saved state. Anything else in those folders is left alone.
  for d in Documents Library Media tmp; do rm -rf -- "${HOME_DIR:?}/$d"; done
  rm -f -- "$STATE"
fi
# The state holds password digests and session tokens: the owner's alone.
(umask 077 && mkdir -p -- "$STATE_DIR")

# An explicit --seed starts the host from it; otherwise the state the last
# run left, or the default seed on the first run.
if [ -z "$SEED" ]; then
  if [ -s "$STATE" ]; then SEED="$STATE"; else SEED="$ROOT/devhost/seed/default.json"; fi
fi
[ -r "$SEED" ] || { echo "run.sh: cannot read the seed $SEED" >&2; exit 2; }

if [ -z "$MODE" ]; then
  if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then MODE=window; else MODE=headless; fi
fi

if [ "$SETUP" = 1 ]; then
  "$ROOT/scripts/setup.sh"
fi

if [ "$BUILD" = 1 ]; then
  # The compiler cache lives outside the clone, shared by every build.
  export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/phoneclient-ccache}"
  export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=1
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPC_BUILD_TESTS=OFF >/dev/null
  cmake --build "$BUILD_DIR" -j"$JOBS" --target devhost phoneclient
fi

DEVHOST="$BUILD_DIR/devhost/devhost"
PHONECLIENT="$BUILD_DIR/app/phoneclient"
for p in "$DEVHOST" "$PHONECLIENT"; do
  [ -x "$p" ] || { echo "run.sh: $p is missing (build it, or drop --no-build)" >&2; exit 1; }
done

RUN_DIR="$(mktemp -d "${TMPDIR:-/tmp}/phoneclient-run.XXXXXX")"
DEVHOST_PID=""
APP_PID=""

# Asks the program with id $1 (named $2) to end, and waits for it at most
# STOP_SECONDS; one that does not end by then is killed, so a program stuck
# in its ending never keeps the run command (and whoever waits for it) alive.
STOP_SECONDS="${PC_RUN_STOP_SECONDS:-30}"
STUCK=0
stop_one() {
  kill -TERM "$1" 2>/dev/null || true
  local until=$((SECONDS + STOP_SECONDS))
  while kill -0 "$1" 2>/dev/null && ((SECONDS < until)); do
    sleep 0.1
  done
  if kill -0 "$1" 2>/dev/null; then
    echo "run.sh: $2 did not end within ${STOP_SECONDS}s of being asked; killed" >&2
    # Where it was stuck, for whoever must find out why (tests ask for it).
    if [ -n "${PC_RUN_STUCK_BACKTRACE:-}" ] && command -v gdb >/dev/null; then
      echo "run.sh: $2's threads when it was killed:" >&2
      timeout 120 gdb -p "$1" -batch -ex 'thread apply all bt' </dev/null >&2 2>&1 || true
    fi
    kill -KILL "$1" 2>/dev/null || true
    STUCK=1
  fi
  wait "$1" 2>/dev/null || true
}

stop() {
  trap - INT TERM EXIT
  # Each by the id we started it with: the app first (it closes its store
  # and socket), then the host.
  if [ -n "$APP_PID" ] && kill -0 "$APP_PID" 2>/dev/null; then
    stop_one "$APP_PID" phoneclient
  fi
  if [ -n "$DEVHOST_PID" ] && kill -0 "$DEVHOST_PID" 2>/dev/null; then
    stop_one "$DEVHOST_PID" devhost
  fi
  rm -rf "$RUN_DIR"
  # A program that had to be killed is a failed run, whatever asked it to end.
  [ "$STUCK" = 0 ] || exit 1
}
trap stop EXIT
trap 'exit 0' INT
trap 'exit 0' TERM

"$DEVHOST" --seed "$SEED" --port "$PORT" --dev-controls --dump-on-exit "$STATE" \
  >"$RUN_DIR/devhost.out" &
DEVHOST_PID=$!

# The host announces its port on its first line once it listens.
LISTEN=""
for _ in $(seq 1 300); do
  LISTEN="$(grep -m1 '^DEVHOST_LISTENING' "$RUN_DIR/devhost.out" 2>/dev/null || true)"
  [ -n "$LISTEN" ] && break
  if ! kill -0 "$DEVHOST_PID" 2>/dev/null; then
    echo "run.sh: devhost did not start" >&2
    [ "$SEED" = "$STATE" ] && echo "run.sh: from the saved state $STATE; --fresh starts over" >&2
    exit 1
  fi
  sleep 0.1
done
[ -n "$LISTEN" ] || { echo "run.sh: devhost did not announce its port" >&2; exit 1; }
PORT="$(echo "$LISTEN" | sed -n 's/.*port=\([0-9]*\).*/\1/p')"
API="http://127.0.0.1:$PORT"

ARGS=(--api-host "$API" --home "$HOME_DIR")
[ -n "$SCREEN" ] && ARGS+=(--screen "$SCREEN")
[ -n "$WEB_ENGINE" ] && ARGS+=(--web-engine "$WEB_ENGINE")
[ -n "$VOICE_INPUT" ] && ARGS+=(--voice-input "$VOICE_INPUT")
[ -n "$AUDIO_OUT" ] && ARGS+=(--audio-out "$AUDIO_OUT")
[ "$CAMERA" = 1 ] && ARGS+=(--camera)
if [ "$MODE" = headless ]; then
  [ -n "$CONTROL" ] || CONTROL="${XDG_RUNTIME_DIR:-$RUN_DIR}/phoneclient.sock"
  ARGS+=(--headless --control "$CONTROL")
else
  ARGS+=(--window)
  [ -n "$CONTROL" ] && ARGS+=(--control "$CONTROL")
fi

echo "devhost: $API (seed $(basename "$SEED"); sign in as M000000004 / test-only-4)"
echo "state: $STATE (kept for the next run; --fresh starts over)"
"$PHONECLIENT" "${ARGS[@]}" &
APP_PID=$!

if [ -n "$CONTROL" ]; then
  cat <<MSG
phoneclient: $MODE, control socket $CONTROL
  drive it:   PC_CONTROL_SOCKET=$CONTROL $ROOT/scripts/pc-drive 'tap text="登 录"'
  look at it: PC_CONTROL_SOCKET=$CONTROL $ROOT/scripts/pc-drive 'screenshot path=/tmp/s.png'
Ctrl+C stops both.
MSG
else
  echo "phoneclient: in a window; close it or press Ctrl+C to stop both."
fi

set +e
wait "$APP_PID"
STATUS=$?
set -e
APP_PID=""
exit "$STATUS"
