#!/usr/bin/env bash
# Installs what building, running and testing ZIRF needs on Debian 12 or Ubuntu.
# Safe to run again: packages that are already there are left alone.
#
#   scripts/install-deps.sh [build] [tests] [bench] [fuzz]
#
# installs the packages of the groups named, every group when none is named: build (the
# program and its package), tests (scripts/test.sh), bench (scripts/bench.sh) and fuzz
# (scripts/fuzz.sh, which builds with clang). The group tests is the two halves
# test-build (what compiling the tests needs) and test-run (what running them needs),
# which can also be named alone: scripts/test.sh installs the second while it compiles.
set -euo pipefail

build=(
  build-essential cmake ninja-build lld pkg-config
  qt6-base-dev qt6-qpa-plugins libgl-dev
  libpng-dev zlib1g-dev libjpeg-dev libxxhash-dev libseccomp-dev
  dpkg-dev file binutils
)
test_build=(libgtest-dev)
test_run=(
  xvfb xauth xdotool openbox x11-utils imagemagick pngcheck
  fonts-dejavu-core
  desktop-file-utils shared-mime-info libglib2.0-bin man-db
)
bench=(libbenchmark-dev)
fuzz=(clang libclang-rt-14-dev)

groups=("$@")
[ ${#groups[@]} -gt 0 ] || groups=(build tests bench fuzz)
packages=()
for group in "${groups[@]}"; do
  case $group in
    build) packages+=("${build[@]}") ;;
    tests) packages+=("${test_build[@]}" "${test_run[@]}") ;;
    test-build) packages+=("${test_build[@]}") ;;
    test-run) packages+=("${test_run[@]}") ;;
    bench) packages+=("${bench[@]}") ;;
    fuzz) packages+=("${fuzz[@]}") ;;
    *) echo "install-deps.sh: no group $group (build, tests, test-build, test-run, bench, fuzz)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
install() { $sudo apt-get install -y --no-install-recommends "${missing[@]}"; }
# ZIRF_LISTS_READ=1 says that the package lists were just read (scripts/test.sh installs in
# two steps); they are read again when there are none or when the install fails with them.
if [ "${ZIRF_LISTS_READ:-}" = 1 ] && compgen -G '/var/lib/apt/lists/*_Packages*' >/dev/null; then
  install || { $sudo apt-get update && install; }
else
  $sudo apt-get update
  install
fi
