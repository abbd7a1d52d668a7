#!/usr/bin/env bash
# Installs what is missing, builds with the sanitizers, and runs every test.
# Usage: scripts/test.sh [extra ctest arguments]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/setup.sh

build="${PC_BUILD_DIR:-build}"
cores="$(nproc)"
# A unity batch of a large test program takes up to about 4 GB to compile, so
# the build runs no more jobs than the memory holds at 3 GB each.
mem_gb=$(( $(awk '/^MemTotal:/ {print $2}' /proc/meminfo) / 1048576 ))
build_jobs=$(( mem_gb / 3 ))
if (( build_jobs > cores )); then build_jobs=$cores; fi
if (( build_jobs < 1 )); then build_jobs=1; fi
# The spawned-app suites spend most of their time waiting on the app's
# real-time animations and replies (about half a core each), and each counts
# as two of ctest's slots; on a small machine they would otherwise run one at
# a time beside nothing else. At least five slots let two of them run side
# by side (about a core) with one other test program.
test_jobs=$cores
if (( test_jobs < 5 )); then test_jobs=5; fi
# The compiler cache lives outside the clone, so a fresh clone (CI) reuses
# what earlier builds on this machine compiled; paths are taken relative to
# the clone so clones in other folders share entries.
export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/phoneclient-ccache}"
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"
# Written into the cache folder's own settings too, so builds run outside
# this script (by hand, by benchmarks) keep the same limit instead of
# ccache's 5 GB default evicting what CI will want.
if command -v ccache >/dev/null 2>&1; then
    mkdir -p "$CCACHE_DIR"
    ccache --max-size "$CCACHE_MAXSIZE" >/dev/null
fi

# Sanitizer settings: leaks are errors (but for the suppressed leaks of
# system libraries), UB aborts with a stack. Set before the build, which runs
# the test programs to list their cases.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPC_SANITIZE=ON -DPC_BUILD_TESTS=ON
# Includes and links go downward only; checked before the long build.
python3 scripts/check_layers.py "$build"
cmake --build "$build" -j "$build_jobs"

cd "$build"
# The spawned-app suites drive a real-time app and host; on a loaded machine
# one of their cases can still miss a moment, so a failed program runs once
# more before it counts as failed (both runs are in the output).
ctest -j "$test_jobs" --output-on-failure --timeout 300 --repeat until-pass:2 "$@"
