#!/usr/bin/env bash
# Makes pen_drawing.jpg, the desktop app's demo picture (File > Show Demo): a pen sketch of a
# house under a tree with the sun and a path, dark strokes on white paper, saved as a JPEG as a
# scanned sketch would be. Needs ImageMagick 6 ("convert"). Writes beside this script.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
convert -size 480x360 xc:white -fill none -stroke '#1a1a1a' -strokewidth 3 \
  -draw 'polyline 60,300 60,180 150,110 240,180 240,300 60,300' \
  -draw 'rectangle 130,220 170,300' \
  -draw 'rectangle 80,200 115,235' -draw 'line 97,200 97,235' -draw 'line 80,217 115,217' \
  -draw 'rectangle 185,200 220,235' -draw 'line 202,200 202,235' -draw 'line 185,217 220,217' \
  -draw 'polyline 200,140 200,100 220,100 220,156' \
  -draw 'circle 400,70 400,40' \
  -draw 'line 400,18 400,28' -draw 'line 400,112 400,122' -draw 'line 348,70 358,70' -draw 'line 442,70 452,70' \
  -draw 'line 363,33 370,40' -draw 'line 430,100 437,107' -draw 'line 437,33 430,40' -draw 'line 370,100 363,107' \
  -draw 'rectangle 345,230 360,310' \
  -draw 'ellipse 352,190 50,55 0,360' \
  -draw 'bezier 150,300 160,320 120,335 110,355' -draw 'bezier 170,300 185,320 160,335 165,355' \
  -strokewidth 2 -draw 'line 10,310 470,310' \
  -draw 'bezier 280,250 290,240 300,250 300,250' -draw 'bezier 300,250 310,240 320,250 320,250' \
  -quality 90 -strip "$here/pen_drawing.jpg"
