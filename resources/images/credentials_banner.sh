#!/usr/bin/env bash
# Draws the credentials dialog's banner (bitmap 1059, 323 x 62 pixels, the 215 x 38 dialog
# units of its picture control) with ImageMagick: a blue gradient, a padlock and two lines.
set -euo pipefail
cd "$(dirname "$0")"
/usr/bin/convert -size 62x323 gradient:'#1f4e8c'-'#6fa3d8' -rotate 90 \
  \( -size 323x62 xc:none -fill none -stroke white -strokewidth 4 -draw "arc 16,10 40,36 180,360" \
     -stroke none -fill white -draw "roundrectangle 12,24 44,52 4,4" \
     -fill '#1f4e8c' -draw "circle 28,35 28,39" -draw "rectangle 26,37 30,46" \) -composite \
  -font DejaVu-Sans-Bold -pointsize 17 -fill white -annotate +58+30 'Logon credentials' \
  -font DejaVu-Sans -pointsize 11 -fill '#e8f0fa' -annotate +58+47 'The server asks who you are' \
  -type TrueColor BMP3:credentials_banner.bmp
