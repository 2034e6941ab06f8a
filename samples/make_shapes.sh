#!/usr/bin/env bash
# Makes shapes.png, the demo's sample drawing: nested shapes in a few flat colours (a sheet with
# a framed panel, a ring around a disc holding a square, a triangle with a triangular hole, and
# small dots), drawn without anti-aliasing so every region has one colour.
# Needs ImageMagick 6 ("convert"). Run from anywhere; writes beside this script.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
convert -size 240x160 xc:'#f4efe1' +antialias \
  -fill '#1f4e79' -draw 'rectangle 12,12 227,147' \
  -fill '#f4efe1' -draw 'rectangle 20,20 219,139' \
  -fill '#c0392b' -draw 'circle 70,80 70,30' \
  -fill '#f4efe1' -draw 'circle 70,80 70,45' \
  -fill '#2e8b57' -draw 'circle 70,80 70,58' \
  -fill '#f1c40f' -draw 'rectangle 60,70 80,90' \
  -fill '#2c3e50' -draw 'polygon 130,130 200,130 165,35' \
  -fill '#f4efe1' -draw 'polygon 150,120 180,120 165,80' \
  -fill '#8e44ad' -draw 'circle 195,45 195,33' \
  -fill '#e67e22' -draw 'circle 120,45 120,37' \
  -define png:exclude-chunks=date,time -strip \
  "$here/shapes.png"
