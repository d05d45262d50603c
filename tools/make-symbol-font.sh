#!/usr/bin/env bash
# Writes the fonts the chrome draws its own symbols with, so that they show whatever fonts the system has:
# the text symbols from DejaVu Sans, the colour signs from Noto Color Emoji (Debian's fonts-dejavu-core and
# fonts-noto-color-emoji), each cut down to those characters and renamed, as both licences ask of a changed
# font. Run once after changing the lists; the outputs are committed. Needs Debian's python3-fonttools.
# The lists are the unicode-range of the two faces in frontend/src/index.css.
set -euo pipefail
cd "$(dirname "$0")/.."
out=frontend/src/assets
text_symbols=U+2192,U+21BB,U+229E,U+229F,U+2318,U+25A6,U+25B6,U+25BC,U+2600,U+263E,U+26A0,U+270E,U+2715,U+2B12,U+2B13
colour_signs=U+23F8,U+2764,U+FE0F,U+1F999

subset() {
  local source=$1 unicodes=$2 family=$3 file=$4 work
  work=$(mktemp -d)
  /usr/bin/python3 -m fontTools.subset "$source" --unicodes="$unicodes" --layout-features='*' --no-hinting --desubroutinize \
    --name-IDs='*' --output-file="$work/cut.ttf"
  # Renamed: family, full name and PostScript name. A variation selector the font has no glyph for would
  # send the engine looking for another font for the whole sign: it gets an empty one of no width.
  /usr/bin/python3 - "$work/cut.ttf" "$out/$file" "$family" <<'PY'
import sys
from fontTools.ttLib import TTFont
source, target, family = sys.argv[1:]
font = TTFont(source)
cmap = font.getBestCmap()
if 'CBDT' in font and 0xFE0F not in cmap:
    font.setGlyphOrder(font.getGlyphOrder() + ['uniFE0F'])
    font['hmtx']['uniFE0F'] = (0, 0)
    if 'vmtx' in font: font['vmtx']['uniFE0F'] = (0, 0)
    font['maxp'].numGlyphs += 1
    for table in font['cmap'].tables:
        if table.isUnicode() and table.format in (4, 12): table.cmap[0xFE0F] = 'uniFE0F'

postscript = family.replace(' ', '') + '-Regular'
for record in font['name'].names:
    if record.nameID in (1, 4, 16): record.string = family
    elif record.nameID == 3: record.string = postscript + ';subset'
    elif record.nameID == 6: record.string = postscript
font.save(target)
PY
  rm -rf "$work"
}

subset /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$text_symbols" 'Quillpane Symbols' quillpane-symbols.ttf
subset /usr/share/fonts/truetype/noto/NotoColorEmoji.ttf "$colour_signs" 'Quillpane Emoji' quillpane-emoji.ttf
ls -l "$out"/quillpane-*.ttf
