#!/usr/bin/env bash
# Installs what is missing, builds ZIRF and its tests, and runs every test; then builds
# everything again with AddressSanitizer and UndefinedBehaviorSanitizer and runs the tests
# there too. Any sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
# What running the tests needs (Xvfb, openbox, ImageMagick, ...) is installed while the
# builds compile.
scripts/install-deps.sh build test-build
mkdir -p build
ZIRF_LISTS_READ=1 scripts/install-deps.sh test-run >build/install-test-run.log 2>&1 &
install_run=$!
# One test per processor: the save-fault test watches a child process write, and more
# tests at once starve it.
jobs=$(nproc)

# What keeps the builds short: Ninja where it is installed (a build folder made earlier keeps
# its generator), the LLVM linker, and line tables as the only debug information (enough for
# the sanitizers' and the debugger's file and line). The sanitizer build is optimised with
# -O1, the level the sanitizers are made for; the tests' own code is compiled with -Og
# (tests/CMakeLists.txt).
configure() {
  local folder=$1 generator=()
  shift
  [ -f "$folder/CMakeCache.txt" ] || ! command -v ninja >/dev/null || generator=(-G Ninja)
  local linker=()
  ! command -v ld.lld >/dev/null || linker=(-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld)
  cmake -S . -B "$folder" "${generator[@]}" "${linker[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
}

configure build "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
# The sanitizer build leaves out the end-to-end tests, which it does not run (see below).
configure build-asan -DZIRF_SANITIZE=ON -DZIRF_E2E=OFF "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"

# The sanitizer build runs alongside at the lowest priority: it takes only the processor
# time that the plain build and its tests leave idle (the end-to-end tests spend most of
# theirs waiting for the display), so neither is slowed and their waits are not wasted.
# Its output is kept in a file and shown once it is done. It runs in a session of its own,
# so that it can be stopped whole; where the system groups the processes of a session for
# scheduling, that group is given the lowest priority too, or it would get an equal share.
asan_log=build-asan/build.log
setsid bash -c 'echo 19 >/proc/self/autogroup 2>/dev/null || true; exec nice -n 19 "$@"' low-priority \
  cmake --build build-asan -j"$(nproc)" >"$asan_log" 2>&1 &
asan_build=$!
trap 'kill -- -"$asan_build" 2>/dev/null || true' EXIT

cmake --build build -j"$(nproc)"
if ! wait "$install_run"; then
  cat build/install-test-run.log
  echo "test.sh: installing what the tests need failed" >&2
  exit 1
fi
ctest --test-dir build --output-on-failure -j"$jobs"

if ! wait "$asan_build"; then
  cat "$asan_log"
  echo "test.sh: the sanitizer build failed" >&2
  exit 1
fi
trap - EXIT
tail -n 1 "$asan_log"

# Leaks are reported at exit and end the test with an error; the suppressions name only
# memory that Qt and fontconfig keep for the life of the process, never ours.
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions="$PWD/tests/sanitizer/lsan.supp":print_suppressions=0
# The e2e tests are left out: they run the program under Xvfb and openbox and judge it by
# screenshots and window geometry, which the sanitizers do not see into (a report in the
# started program is not the test's exit status), and the slower program would outrun
# their timeouts. The same code runs under the sanitizers in the offscreen widget tests.
ctest --test-dir build-asan --output-on-failure -j"$jobs" -LE e2e
