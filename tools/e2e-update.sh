#!/usr/bin/env bash
# End-to-end update (tests/e2e/update.test.mjs): installs a test package of this build into the system
# (purged afterwards), serves a signed test package of the same program at the next version on 127.0.0.1,
# and lets the real program find it through Help › Check for Updates…, install it and restart into it; before
# that, the same version with a postinst that fails is offered, which dpkg leaves half-configured.
#   tools/e2e-update.sh [BUILD_DIR [node --test options]]
# A test package is the release package that cpack writes, with the test program in place of the program
# users run (which can neither be pointed at a loopback feed nor driven); it is never released. The next
# version is built in BUILD_DIR from its own objects: only its version object, its front end and its asset
# table are its own.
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
# The later release's targets exist only while the build is configured for it: the cache gets back the value it
# had (none, as a rule) as soon as they are built, or when this script ends early, so a later build of the
# folder neither configures nor builds them.
cache=$BUILD/CMakeCache.txt
had=$(sed -n 's/^QP_UPDATE_TEST_VERSION:[A-Z]*=//p' "$cache" 2> /dev/null || true)
restore_cache() {
  cmake -S . -B "$BUILD" -DQP_UPDATE_TEST_VERSION="$had" >> "$WORK/build.log" 2>&1 ||
    echo "e2e-update: could not set QP_UPDATE_TEST_VERSION in $cache back to \"$had\"" >&2
}
trap restore_cache EXIT
cmake -S . -B "$BUILD" -DQP_UPDATE_TEST_VERSION="$next" > "$WORK/build.log" 2>&1
cmake --build "$BUILD" -j "$(nproc)" --target quillpane quillpane-test quillpane-test-next >> "$WORK/build.log" 2>&1 ||
  { tail -30 "$WORK/build.log"; exit 1; }
trap - EXIT
restore_cache

echo "== test packages"
rm -rf "$WORK/release"
cpack -G DEB -B "$WORK/release" --config "$BUILD/CPackConfig.cmake" > "$WORK/package.log" 2>&1 ||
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
test_package "$BUILD/quillpane-test" "$current" "$WORK/current.deb"
test_package "$BUILD/quillpane-test-next" "$next" "$WORK/next.deb"
test_package "$BUILD/quillpane-test-next" "$next" "$WORK/next-broken.deb" 'echo "the set-up fails" >&2; exit 1'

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
