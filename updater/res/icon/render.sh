#!/usr/bin/env bash
# Renders the icon's SVG source into the PNG sizes that the windows use and
# packs them into oskiva-fw-updater.ico (icon directory with PNG entries), the
# file embedded as icon 128. Run by hand after changing the SVG; the outputs
# are committed so that the build needs no SVG renderer.
# Needs rsvg-convert (Debian package librsvg2-bin) and python3.
set -euo pipefail
cd "$(dirname "$0")"
sizes=(16 32 48 256)
for s in "${sizes[@]}"; do
  rsvg-convert -w "$s" -h "$s" oskiva-fw-updater.svg -o "oskiva-fw-updater-$s.png"
done
python3 - "${sizes[@]}" <<'PY'
import struct, sys
sizes = [int(s) for s in sys.argv[1:]]
images = [open(f"oskiva-fw-updater-{s}.png", "rb").read() for s in sizes]
out = struct.pack("<HHH", 0, 1, len(images))
offset = 6 + 16 * len(images)
for size, data in zip(sizes, images):
    dim = 0 if size >= 256 else size
    out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
open("oskiva-fw-updater.ico", "wb").write(out + b"".join(images))
PY
