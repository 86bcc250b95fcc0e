#!/bin/sh
# Renders the committed PNG and ICO files from the SVG artwork. Needs rsvg-convert
# (librsvg2-bin), ImageMagick and optipng; run it after changing an SVG and commit the results.
# The ICNS file of macOS bundles is not made: the program ships for Linux only.
set -eu
cd "$(dirname "$0")"
web=../web/public
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert=/usr/bin/convert # a wrapper earlier on PATH may shadow ImageMagick's own

# Pixels as 8-bit RGBA whatever the content, metadata stripped, then losslessly shrunk without
# changing the colour type.
finish() {
    "$convert" "$1" -strip "PNG32:$2"
    optipng -quiet -o5 -strip all -nc -nb -np "$2"
}

for size in 32 64 128 256; do
    rsvg-convert -w $size -h $size norvalesk-mark.svg -o "$work/mark-$size.png"
done
for size in 16 24 48; do
    rsvg-convert -w $size -h $size norvalesk-mark.svg -o "$work/mark-$size.png"
done
finish "$work/mark-32.png" 32x32.png
finish "$work/mark-64.png" 64x64.png
finish "$work/mark-128.png" 128x128.png
finish "$work/mark-256.png" 128x128@2x.png
# icon.ico holds every size as a PNG entry (smaller than ImageMagick's bitmap entries).
for size in 16 24 48; do finish "$work/mark-$size.png" "$work/ico-$size.png"; done
python3 - icon.ico "$work/ico-16.png" "$work/ico-24.png" 32x32.png "$work/ico-48.png" 64x64.png 128x128.png \
    128x128@2x.png <<'PY'
import struct, sys
images = [open(name, "rb").read() for name in sys.argv[2:]]
header = struct.pack("<HHH", 0, 1, len(images))
offset = 6 + 16 * len(images)
entries, data = b"", b""
for png in images:
    width, height = struct.unpack(">II", png[16:24])
    entries += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(png), offset + len(data))
    data += png
open(sys.argv[1], "wb").write(header + entries + data)
PY

# The web interface's mark is 512 x 497: the square mark at full height, centred.
rsvg-convert -w 497 -h 497 norvalesk-mark.svg -o "$work/mark-497.png"
"$convert" "$work/mark-497.png" -background none -gravity center -extent 512x497 "$work/mark-web.png"
finish "$work/mark-web.png" "$web/norvalesk-mark.png"
rsvg-convert -w 1536 -h 1024 norvalesk-logo.svg -o "$work/logo.png"
finish "$work/logo.png" "$web/norvalesk-logo.png"
