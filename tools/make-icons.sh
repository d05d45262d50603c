#!/usr/bin/env bash
# Renders the product icon from frontend/icon-source.svg into the page icon and the packaging icons.
# Run once after changing the source; the outputs are committed. Needs rsvg-convert (librsvg2-bin),
# ImageMagick's convert and node.
set -euo pipefail
cd "$(dirname "$0")/.."
src=frontend/icon-source.svg
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

render() { rsvg-convert --width "$1" --height "$1" --format png "$src" --output "$2"; }

for size in 16 24 32 48 64 128 256 512; do render "$size" "$work/$size.png"; done

mkdir -p icons frontend/public
cp "$work/256.png" frontend/public/icon.png
cp "$work/32.png" icons/32x32.png
cp "$work/128.png" icons/128x128.png
cp "$work/256.png" icons/128x128@2x.png
# The other usual hicolor sizes of the desktop's icon theme (the packaging adds the SVG itself as scalable).
for size in 16 24 48 64; do cp "$work/$size.png" "icons/${size}x${size}.png"; done

# Windows icon: one PNG-coded image per size; convert keeps 256 as PNG and the small ones as bitmaps.
convert "$work/16.png" "$work/24.png" "$work/32.png" "$work/48.png" "$work/64.png" "$work/256.png" icons/icon.ico

# macOS icon: an "icns" header, then one PNG entry per size under its type code.
node - "$work" icons/icon.icns <<'JS'
const { readFileSync, writeFileSync } = require('node:fs')
const [dir, out] = process.argv.slice(2)
const entries = [['icp4', 16], ['icp5', 32], ['ic07', 128], ['ic08', 256], ['ic09', 512]].map(([type, size]) => {
  const png = readFileSync(`${dir}/${size}.png`)
  const head = Buffer.alloc(8)
  head.write(type, 0, 'latin1')
  head.writeUInt32BE(png.length + 8, 4)
  return Buffer.concat([head, png])
})
const body = Buffer.concat(entries)
const head = Buffer.alloc(8)
head.write('icns', 0, 'latin1')
head.writeUInt32BE(body.length + 8, 4)
writeFileSync(out, Buffer.concat([head, body]))
JS
echo "icons written: frontend/public/icon.png icons/{16x16,24x24,32x32,48x48,64x64,128x128,128x128@2x}.png icons/icon.{ico,icns}"
