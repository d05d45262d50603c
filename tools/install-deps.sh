#!/usr/bin/env bash
# Installs what the build and the tests need and is missing; fast when everything is there.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev nlohmann-json3-dev libspdlog-dev
  libcurl4-openssl-dev libsodium-dev libgtest-dev libgmock-dev
  xvfb xauth xdotool x11-utils dbus dbus-x11 webkit2gtk-driver chromium imagemagick python3-gi gir1.2-gtk-3.0 librsvg2-bin
  ca-certificates openssl dpkg-dev fakeroot file minisign python3
  gdb  # stacks of a stalled test program, backtraces of a crashed one
  sway grim  # the Wayland rows: a headless compositor and its screenshots
  wl-clipboard  # another program's clipboard on Wayland
  at-spi2-core gir1.2-atspi-2.0  # the texts of the program's native dialogs, read as assistive technology reads them
  lintian appstream desktop-file-utils  # the package test: Debian's checks of the package, its metainfo and entry
  python3-fonttools  # tools/make-symbol-font.sh
  xclip  # another program holding the clipboard, in the editors' paste tests
  openbox  # a window manager for the Window menu's test
  # The symbol font's sources, and the font sets the symbol tests draw with: Debian's default fonts, the colour
  # emoji font, and the fallback fonts that ghostscript brings to most desktops.
  fonts-dejavu-core fonts-noto-color-emoji fonts-droid-fallback fonts-urw-base35
)
missing=()
# Node.js may come from another packager (it ships npm itself); Debian's packages only when there is none.
command -v node > /dev/null || packages+=(nodejs npm)
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if ! node -e 'const [a, b] = process.versions.node.split(".").map(Number); process.exit(a > 20 || (a === 20 && b >= 19) ? 0 : 1)'; then
  echo "Node.js 20.19 or newer is needed to build the front end (found $(node --version))." >&2
  exit 1
fi

# npm ci only when the lock is not the one of the last install (its copy is the stamp `make build` checks).
stamp=frontend/node_modules/.ci-stamp
if ! cmp -s frontend/package-lock.json "$stamp"; then
  (cd frontend && npm ci --no-audit --no-fund)
  cp frontend/package-lock.json "$stamp"
fi
