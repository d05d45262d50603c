#!/usr/bin/env bash
# End-to-end update (tests/e2e/update.test.mjs): installs a test package of this build into the system
# (purged afterwards), serves a signed test package of the same program at the next version on 127.0.0.1,
# and lets the real program find it through Help › Check for Updates…, install it and restart into it; before
# that, the same version with a postinst that fails is offered, which dpkg leaves half-configured.
#   tools/e2e-update.sh [BUILD_DIR [node --test options]]
# A test package is the release package that cpack writes, with the test program in place of the program
# users run (which can neither be pointed at a loopback feed nor driven); it is never released. Both test
# programs are built in a build folder of the script's own (BUILD_DIR/update-e2e/build), configured for the
# next version, so BUILD_DIR's own cache is never written; the next version is built there from the same
# objects as the current one: only its version object, its front end and its asset table are its own.
# Needs root, or passwordless sudo for the test itself. When it cannot run it prints one line and ends with 77.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=$(realpath "${1:-build}")
shift || true
WORK=$BUILD/update-e2e
SUDO=()
if [ "$(id -u)" -ne 0 ]; then
  sudo -n true 2> /dev/null || { echo "e2e update: not run (needs root or passwordless sudo to install a package)"; exit 77; }
  SUDO=(sudo -n)
fi
current=$(node -p 'require("./frontend/package.json").version')
[[ $current =~ ^(.*[^0-9])([0-9]+)$ ]] || { echo "e2e-update: cannot count on from version $current" >&2; exit 1; }
next="${BASH_REMATCH[1]}$((BASH_REMATCH[2] + 1))"
mkdir -p "$WORK"

echo "== test programs at $current and $next"
TREE=$WORK/build
{ cmake -S . -B "$TREE" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQP_UPDATE_TEST_VERSION="$next" &&
  cmake --build "$TREE" -j "${JOBS:-$(nproc)}" --target quillpane quillpane-test quillpane-test-next; } > "$WORK/build.log" 2>&1 ||
  { tail -30 "$WORK/build.log"; exit 1; }

echo "== test packages"
rm -rf "$WORK/release"
cpack -G DEB -B "$WORK/release" --config "$TREE/CPackConfig.cmake" > "$WORK/package.log" 2>&1 ||
  { tail -20 "$WORK/package.log"; exit 1; }
release=$(ls "$WORK"/release/tovrin-quillpane_*.deb)
test_package() { # program, version, package file[, text of a postinst]
  local root=$WORK/unpacked
  rm -rf "$root"
  dpkg-deb -R "$release" "$root"
  strip -o "$root/usr/bin/tovrin-quillpane" "$1"
  sed -i "s/^Version: .*/Version: $(tr - '~' <<< "$2")/" "$root/DEBIAN/control"
  if [ -n "${4:-}" ]; then
    printf '#!/bin/sh\n%s\n' "$4" > "$root/DEBIAN/postinst"
    chmod 755 "$root/DEBIAN/postinst"
  fi
  (cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) > "$root/DEBIAN/md5sums"
  dpkg-deb --root-owner-group -Zgzip -b "$root" "$3" > /dev/null
  rm -rf "$root"
}
test_package "$TREE/quillpane-test" "$current" "$WORK/current.deb"
test_package "$TREE/quillpane-test-next" "$next" "$WORK/next.deb"
test_package "$TREE/quillpane-test-next" "$next" "$WORK/next-broken.deb" 'echo "the set-up fails" >&2; exit 1'

echo "== update from $current to $next"
# One run at a time on this machine: the test installs and purges a system package.
locks=/run/lock
[ -d "$locks" ] || locks=/tmp
lock=$locks/tovrin-quillpane-update-e2e.lock
[ -e "$lock" ] || : > "$lock"
exec 9< "$lock"
flock -w 1200 9 || { echo "e2e-update: another run holds $lock" >&2; exit 1; }
if dpkg-query -W -f='${Status}' tovrin-quillpane 2> /dev/null | grep -q "install ok installed"; then
  echo "e2e update: not run (a tovrin-quillpane package is installed here, and the test would replace it)"
  exit 77
fi
"${SUDO[@]}" env QP_UPDATE_E2E_CURRENT="$WORK/current.deb" QP_UPDATE_E2E_NEXT="$WORK/next.deb" \
  QP_UPDATE_E2E_NEXT_BROKEN="$WORK/next-broken.deb" \
  QP_UPDATE_E2E_CURRENT_VERSION="$current" QP_UPDATE_E2E_NEXT_VERSION="$next" \
  "$(command -v node)" --test --test-timeout=600000 "$@" tests/e2e/update.test.mjs
