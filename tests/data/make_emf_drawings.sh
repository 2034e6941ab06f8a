#!/bin/sh
# Regenerates the drawing metafiles in tests/data/images/emf_drawings/: each SVG drawing is
# exported by Inkscape as an enhanced metafile of drawing records and rendered by Inkscape as a
# PNG on white, the picture the metafile is expected to show.
# Needs: inkscape (1.x).
set -eu
cd "$(dirname "$0")/images/emf_drawings"
for svg in *.svg; do
  name="${svg%.svg}"
  inkscape "$svg" --export-type=emf --export-filename="$name.emf"
  inkscape "$svg" --export-type=png --export-background=white --export-background-opacity=1 \
    --export-filename="$name.png"
done
