#!/usr/bin/env bash
# Signs an update package and writes the release manifest that points at it.
#   tools/sign-update.sh SECRET_KEY PACKAGE PACKAGE_URL VERSION [NOTES] > latest.json
# SECRET_KEY is a minisign secret key (minisign asks for its password unless it has none); the program
# verifies with the matching public key, whose file's Base64 is the build setting QP_UPDATER_PUBKEY:
#   base64 -w0 key.pub
# The entry's platform key is "linux-<arch>-deb" for a .deb and "linux-<arch>-appimage" for an AppImage.
set -euo pipefail
[ $# -ge 4 ] || { sed -n '2,7p' "$0" >&2; exit 2; }
key=$1 package=$2 url=$3 version=$4 notes=${5:-}
arch=$(uname -m)
case "$package" in
  *.deb) platform="linux-$arch-deb" ;;
  *.AppImage) platform="linux-$arch-appimage" ;;
  *) platform="linux-$arch" ;;
esac
sig=$(mktemp)
trap 'rm -f "$sig"' EXIT
minisign -S -s "$key" -m "$package" -x "$sig" -t "file:$(basename "$package")" >&2
node -e '
  const [version, notes, platform, url, signature] = process.argv.slice(1);
  const manifest = { version, notes: notes || undefined, pub_date: new Date().toISOString(),
    platforms: { [platform]: { url, signature } } };
  process.stdout.write(JSON.stringify(manifest, null, 2) + "\n");
' "$version" "$notes" "$platform" "$url" "$(base64 -w0 "$sig")"
