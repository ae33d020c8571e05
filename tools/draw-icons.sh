#!/usr/bin/env bash
# Draws the application icon into icons/: a black octagon with a red rim and a white
# right-pointing chevron, at 32, 128 and 256 pixels. Each size is drawn on its own (not
# scaled down from the largest) so the 32-pixel image stays crisp; the build turns
# icons/32x32.png into the default window icon's pixels. Run it by hand after changing the
# artwork and commit the PNG files; it needs ImageMagick (scripts/install-deps has it).
set -euo pipefail
cd "$(dirname "$0")/../icons"

draw() {
  local size=$1 out=$2
  # Geometry as fractions of the size; awk does the trigonometry.
  local octagon chevron rim stroke
  read -r octagon rim chevron stroke < <(awk -v s="$size" 'BEGIN {
    pi = atan2(0, -1)
    c = s / 2 - 0.5                 # pixel centres sit on whole coordinates
    rim = s / 11                    # red rim width
    apothem = s / 2 - s / 64 - rim / 2
    r = apothem / cos(pi / 8)       # flat sides face the edges, like a road sign
    pts = ""
    for (k = 0; k < 8; k++) {
      a = pi / 8 + k * pi / 4
      pts = pts sprintf("%s%.3f,%.3f", (k ? " " : ""), c + r * cos(a), c + r * sin(a))
    }
    gsub(" ", "_", pts)
    chev = sprintf("%.3f,%.3f_%.3f,%.3f_%.3f,%.3f",
      c - 0.12 * s, c - 0.21 * s, c + 0.12 * s, c, c - 0.12 * s, c + 0.21 * s)
    printf "%s %.3f %s %.3f\n", pts, rim, chev, s * 0.12
  }')
  convert -size "${size}x${size}" xc:none \
    -fill black -stroke '#d7262e' -strokewidth "$rim" -draw "polygon ${octagon//_/ }" \
    -fill none -stroke white -strokewidth "$stroke" \
    -draw "stroke-linecap round stroke-linejoin round polyline ${chevron//_/ }" \
    -strip -define png:exclude-chunks=date,time "PNG32:$out"
}

draw 32 32x32.png
draw 128 128x128.png
draw 256 128x128@2x.png
