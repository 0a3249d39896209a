#!/bin/bash
# Builds the benchmark in Release and runs every operation against its floor; prints
# one Markdown table, the growth table where there is one, and the notes. Every picture
# and file it uses is made in a temporary folder and removed again.
#
#   scripts/bench.sh [--quick]   the operations at their everyday sizes (under ten minutes)
#   scripts/bench.sh --scale     the largest pictures (32767²) and the growth table
#
# The rows that paint into a real window run on a private Xvfb display under openbox,
# started here when they are installed. The machine is shared: run it under `flock /work/.heavy.lock`
# where other heavy work may run, and read the load columns.
set -euo pipefail
mode=--quick
case "${1:-}" in
"" | --quick) ;;
--scale) mode=--scale ;;
*)
  echo "usage: $0 [--quick | --scale]" >&2
  exit 2
  ;;
esac
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DZIRF_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target zirf_bench >/dev/null

runtime=$(mktemp -d)
server=""
manager=""
cleanup() {
  if [ -n "$manager" ]; then
    kill "$manager" 2>/dev/null || true
    wait "$manager" 2>/dev/null || true
  fi
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$runtime"
}
trap cleanup EXIT

# A private display: the first number from 190 on whose lock file and socket are both absent.
if [ "$mode" = --quick ] && command -v Xvfb >/dev/null; then
  for ((n = 190; n < 290; n++)); do
    { [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; } && continue
    : >"$runtime/displayfd"
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset -displayfd 3 3>"$runtime/displayfd" 2>/dev/null &
    server=$!
    for ((i = 0; i < 100; i++)); do
      grep -q . "$runtime/displayfd" && break
      kill -0 "$server" 2>/dev/null || break
      sleep 0.1
    done
    if grep -q . "$runtime/displayfd" && kill -0 "$server" 2>/dev/null; then
      export ZIRF_BENCH_DISPLAY=":$n"
      # The windows are measured under a window manager, as users run them.
      if command -v openbox >/dev/null; then
        DISPLAY=":$n" openbox --sm-disable >/dev/null 2>&1 &
        manager=$!
        sleep 1
      fi
      break
    fi
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    server=""
  done
fi

echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(free -g | awk '/Mem:/{print $2}') GiB, transparent huge pages $(sed 's/.*\[\(.*\)\].*/\1/' /sys/kernel/mm/transparent_hugepage/enabled)"
echo "Run: $mode, $(date -u '+%Y-%m-%d %H:%M UTC'), commit $(git -C "$root" rev-parse --short HEAD)"
start=$SECONDS
XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=offscreen "$build/bench/zirf_bench" "$mode"
echo
echo "The run took $((SECONDS - start)) s after the build."
