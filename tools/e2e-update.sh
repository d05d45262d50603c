#!/usr/bin/env bash
# End-to-end update: installs the .deb of a build into the system (as root; removed afterwards), serves a
# signed .deb of the same program built as 0.1.0-beta.7 on 127.0.0.1, and lets the real program find,
# install and restart into it (tests/e2e/update.test.mjs).
#   tools/e2e-update.sh [BUILD_DIR]     BUILD_DIR: a build with QP_TEST_HOOKS and QP_AUTOMATION on
# The second build lives in BUILD_DIR/update-e2e and is rebuilt incrementally on later runs.
set -euo pipefail
cd "$(dirname "$0")/.."
SRC=$(pwd)
BUILD=$(realpath "${1:-build}")
WORK=$BUILD/update-e2e
[ "$(id -u)" -eq 0 ] || { echo "e2e-update: needs root (installs a system package)" >&2; exit 2; }
mkdir -p "$WORK"

echo "== package of $BUILD"
rm -rf "$WORK/current"
cpack -G DEB -B "$WORK/current" --config "$BUILD/CPackConfig.cmake" > "$WORK/current.log" 2>&1 || { tail -20 "$WORK/current.log"; exit 1; }

echo "== the same program as 0.1.0-beta.7"
NEXT=$WORK/src-next
mkdir -p "$NEXT"
# Only changed files are rewritten, so the second build stays incremental.
tar -C "$SRC" --exclude='./build*' --exclude=./frontend/node_modules --exclude=./.git --exclude=./test-output -cf - . |
  tar -C "$NEXT" --keep-newer-files -xf - 2>/dev/null || true
ln -sfn "$SRC/frontend/node_modules" "$NEXT/frontend/node_modules"
raise() { # file, text before, text after
  if grep -qF "$2" "$1"; then sed -i "s/$(printf '%s' "$2" | sed 's/[.[\*^$/]/\\&/g')/$3/" "$1"; fi
  grep -qF "$3" "$1" || { echo "e2e-update: cannot raise the version in $1" >&2; exit 1; }
}
raise "$NEXT/frontend/package.json" '"version": "0.1.0-beta.6"' '"version": "0.1.0-beta.7"'
raise "$NEXT/config/context.cpp" '"0.1.0-beta.6"' '"0.1.0-beta.7"'
cmake -S "$NEXT" -B "$WORK/build-next" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQP_TEST_HOOKS=ON -DQP_AUTOMATION=ON > "$WORK/next.log" 2>&1
cmake --build "$WORK/build-next" -j4 --target quillpane >> "$WORK/next.log" 2>&1 || { tail -30 "$WORK/next.log"; exit 1; }
rm -rf "$WORK/next"
cpack -G DEB -B "$WORK/next" --config "$WORK/build-next/CPackConfig.cmake" >> "$WORK/next.log" 2>&1 || { tail -20 "$WORK/next.log"; exit 1; }

echo "== update"
QP_UPDATE_E2E_CURRENT=$(ls "$WORK"/current/tovrin-quillpane_*.deb) \
QP_UPDATE_E2E_NEXT=$(ls "$WORK"/next/tovrin-quillpane_*.deb) \
  node --test --test-timeout=600000 tests/e2e/update.test.mjs
