#!/usr/bin/env bash
# Runs one test program for ctest. A program still running after
# PC_TEST_WATCH_SECONDS (default 540, inside ctest's 600 s limit) has every
# thread's backtrace printed before it is killed: ctest's own timeout only
# kills, and a hang seen once on a loaded machine leaves nothing to go on.
# Usage: watch-test.sh <program> [arguments...]
set -u
limit="${PC_TEST_WATCH_SECONDS:-540}"

# In a process group of its own, so that what it started (an end-to-end
# program's app and host) goes with it when it is killed. A program started
# in the background by a script begins with SIGINT and SIGQUIT ignored; it
# gets them back as ctest would have given them (the window takes SIGINT
# over as its quit request only where it was not ignored).
setsid env --default-signal=INT,QUIT "$@" &
pid=$!
# ctest ends a timed-out or interrupted entry by signalling this script;
# the program goes with it instead of living on as an orphan.
trap 'kill -KILL -- "-$pid" 2>/dev/null; exit 143' TERM INT

deadline=$((SECONDS + limit))
while kill -0 "$pid" 2>/dev/null; do
  if ((SECONDS >= deadline)); then
    echo "watch-test: $1 still running after ${limit}s; its threads:" >&2
    if command -v gdb >/dev/null; then
      timeout 50 gdb -p "$pid" -batch -ex 'thread apply all bt' </dev/null >&2 2>&1 || true
    else
      echo "watch-test: gdb is not installed, no backtrace" >&2
    fi
    kill -KILL -- "-$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    exit 124
  fi
  # Short enough that a quick program is not kept waiting for its result.
  sleep 0.2
done
wait "$pid"
