#!/usr/bin/env bash
# Builds the Debian package the way a packager does (Release flags, no tests, no benchmark)
# in build-package/, and checks it: lintian must report no error and no warning, and the
# program must carry its hardening (PIE, BIND_NOW, RELRO, stack protector, fortified calls).
# Takes about 15 s when build-package/ is up to date (lintian itself about 5 s) and 3 to 4 minutes
# from nothing on two cores (the build; ccache shortens it); it is not part of scripts/test.sh
# for that reason.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
if ! command -v lintian >/dev/null; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends lintian
fi

build=build-package
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DZIRF_BENCH=OFF
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/zirf_*.deb
(cd "$build" && cpack -G DEB)
package=$(ls "$build"/zirf_*.deb)

# Informational tags are listed (-I) but only errors and warnings fail the check; the
# README says why each informational tag that stays is there.
echo "lintian $package:"
lintian -I --fail-on error,warning "$package"

# The installed program, unpacked: every ELF file of the package is hardened.
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$package" "$unpacked"
status=0
while IFS= read -r -d '' file; do
  [ "$(head -c 4 "$file" | od -An -tx1 | tr -d ' \n')" = 7f454c46 ] || continue
  faults=()
  # Read whole before matching: grep -q ending early would fail the pipe under pipefail.
  header=$(readelf -hlW "$file") dynamic=$(readelf -dW "$file") symbols=$(readelf -sW --dyn-syms "$file")
  grep -q 'Type:.*DYN' <<<"$header" || faults+=(not-PIE)
  grep -q GNU_RELRO <<<"$header" || faults+=(no-RELRO)
  grep -q 'BIND_NOW' <<<"$dynamic" || faults+=(no-BIND_NOW)
  grep -q __stack_chk_fail <<<"$symbols" || faults+=(no-stack-protector)
  grep -q '__[a-z_]*_chk@' <<<"$symbols" || faults+=(no-fortified-calls)
  grep -q '\.comment' <<<"$(readelf -SW "$file")" && faults+=(.comment-section)
  if [ ${#faults[@]} -gt 0 ]; then
    echo "${file#"$unpacked"}: ${faults[*]}"
    status=1
  else
    echo "${file#"$unpacked"}: PIE, RELRO, BIND_NOW, stack protector, fortified calls"
  fi
done < <(find "$unpacked" -type f -print0)
exit $status
