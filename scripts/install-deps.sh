#!/usr/bin/env bash
# Installs what building, running and testing ZIRF needs on Debian 12 or Ubuntu.
# Safe to run again: packages that are already there are left alone.
#
#   scripts/install-deps.sh [build] [tests] [bench] [fuzz]
#
# installs the packages of the groups named, every group when none is named: build (the
# program and its package), tests (scripts/test.sh), bench (scripts/bench.sh) and fuzz
# (scripts/fuzz.sh, which builds with clang).
set -euo pipefail

build=(
  build-essential cmake ninja-build lld pkg-config
  qt6-base-dev qt6-qpa-plugins libgl-dev
  libpng-dev zlib1g-dev libjpeg-dev libxxhash-dev libseccomp-dev
  dpkg-dev file binutils
)
tests=(
  libgtest-dev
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
    tests) packages+=("${tests[@]}") ;;
    bench) packages+=("${bench[@]}") ;;
    fuzz) packages+=("${fuzz[@]}") ;;
    *) echo "install-deps.sh: no group $group (build, tests, bench, fuzz)" >&2; exit 2 ;;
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
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
