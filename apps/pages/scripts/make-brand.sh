#!/usr/bin/env bash
# Makes the brand media in apps/pages/brand/ with Debian's ImageMagick and
# ffmpeg. The results are committed, so a build needs neither tool; run this
# again only to change the artwork.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out="$here/brand"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

font=/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf
body_font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
bg='#0d0f12'
fg='#e8e4dc'
sand='#b8a990'
stone='#c4beb4'
red='#b22234'
navy='#1a2332'
tagline='DESK GLASS FOR THE NEWSROOM'

# Plain 8-bit RGB PNG and baseline JPEG, whatever the picture holds.
png() { convert "${@:1:$#-1}" -alpha off -depth 8 -define png:color-type=2 -strip "PNG24:${!#}"; }
jpg() { convert "${@:1:$#-1}" -alpha off -interlace none -sampling-factor 4:2:0 -quality 90 -strip "${!#}"; }

# A dark field with a soft warm glow and fine horizontal scan lines.
field() { # width height file
  convert -size "$1x$2" radial-gradient:'#2a2f38'-"$bg" \
    \( -size "$1x$2" gradient:"rgba(178,34,52,0.16)"-"rgba(13,15,18,0)" \) -compose over -composite \
    \( -size "1x4" xc:none -fill 'rgba(255,255,255,0.025)' -draw 'point 0,0' -write mpr:scan +delete \
       -size "$1x$2" tile:mpr:scan \) -compose over -composite "$3"
}

# The square icon artwork: the monogram bar and the T.
field 1024 1024 "$work/icon-field.png"
convert "$work/icon-field.png" \
  -fill "$red" -draw 'rectangle 0,0 127,1023' \
  -font "$font" -fill "$fg" -pointsize 700 -gravity center -annotate +60+10 'T' \
  -fill "$sand" -pointsize 64 -gravity south -annotate +60+90 'TALVERN' \
  "$work/icon.png"
jpg "$work/icon.png" "$out/icon-source.jpg"
png "$work/icon.png" "$out/app-icon.png"
cp "$out/app-icon.png" "$out/apple-touch-icon.png"
png "$work/icon.png" -resize 128x128 "$out/app-icon-128.png"
png "$work/icon.png" -resize 32x32 "$out/app-icon-32.png"

# A wordmark card: field, accent bar, wordmark and tagline.
card() { # width height wordsize tagsize file
  field "$1" "$2" "$work/card-field.png"
  convert "$work/card-field.png" \
    -fill "$red" -draw "rectangle 0,0 $(($1 / 60)),$(($2 - 1))" \
    -font "$font" -fill "$fg" -pointsize "$3" -kerning "$(($3 / 7))" -gravity center -annotate +0-$(($2 / 20)) 'TALVERN' \
    -fill "$sand" -pointsize "$4" -kerning "$(($4 / 4))" -annotate +0+$(($2 / 7)) "$tagline" \
    "$5"
}
card 1200 630 150 26 "$work/og.png"
png "$work/og.png" "$out/og-invite.png"
jpg "$work/og.png" "$out/og-invite.jpg"
card 1152 768 150 26 "$work/banner.png"
jpg "$work/banner.png" "$out/banner.jpg"
# The splash backdrop, behind the page's own wordmark: no text of its own.
backdrop() { # width height file
  local w=$1 h=$2
  field "$w" "$h" "$work/bd-field.png"
  convert "$work/bd-field.png" \
    \( -size "${w}x${h}" xc:none -fill 'rgba(178,34,52,0.45)' \
       -draw "polygon 0,$((h * 70 / 100)) $w,$((h * 50 / 100)) $w,$((h * 52 / 100)) 0,$((h * 73 / 100))" -blur 0x4 \) \
    -compose over -composite \
    \( -size "${w}x${h}" xc:none -fill 'rgba(196,190,180,0.07)' \
       -draw "polygon 0,0 $((w * 40 / 100)),0 $((w * 20 / 100)),$h 0,$h" \) -compose over -composite \
    \( -size "${w}x${h}" xc:none -fill 'rgba(196,190,180,0.05)' \
       -draw "polygon $((w * 55 / 100)),0 $((w * 75 / 100)),0 $((w * 95 / 100)),$h $((w * 70 / 100)),$h" \) \
    -compose over -composite "$3"
}
backdrop 1280 720 "$work/still.png"
jpg "$work/still.png" "$out/splash-still.jpg"

field 960 960 "$work/logo-field.png"
convert "$work/logo-field.png" \
  -fill "$navy" -draw 'rectangle 180,180 779,779' \
  -fill "$red" -draw 'rectangle 180,180 239,779' \
  -font "$font" -fill "$fg" -pointsize 116 -kerning 14 -gravity center -annotate +30-10 'TALVERN' \
  -fill "$sand" -pointsize 24 -kerning 6 -annotate +30+80 "$tagline" \
  "$work/logo.png"
jpg "$work/logo.png" "$out/logo-primary.jpg"

cat >"$out/mark.svg" <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64" width="64" height="64" role="img" aria-label="TALVERN"><rect width="64" height="64" rx="8" fill="#0D0F12"/><rect width="8" height="64" fill="#B22234"/><text x="16" y="42" fill="#C4BEB4" font-family="Oswald, Arial Black, sans-serif" font-size="28" font-weight="700">QX</text></svg>
SVG

# The invite loop: 34 frames, a sweep of the accent bar under the wordmark,
# 2.83 s a cycle (11 frames of 90 ms, 23 of 80 ms), looping for ever.
field 640 360 "$work/gif-field.png"
frames=()
for i in $(seq 0 33); do
  x=$((40 + i * 560 / 33))
  convert "$work/gif-field.png" \
    -font "$font" -fill "$fg" -pointsize 76 -kerning 10 -gravity center -annotate +0-24 'TALVERN' \
    -fill "$sand" -pointsize 15 -kerning 4 -annotate +0+34 'YOU ARE INVITED TO THE DESK' \
    -gravity northwest -fill 'rgba(196,190,180,0.18)' -draw 'rectangle 40,262 600,265' \
    -fill "$red" -draw "rectangle $((x > 100 ? x - 60 : 40)),262 $x,265" \
    "$work/gif-$i.png"
  if [ "$i" -lt 11 ]; then frames+=(-delay 9); else frames+=(-delay 8); fi
  frames+=("$work/gif-$i.png")
done
convert "${frames[@]}" -loop 0 -layers Optimize "$out/invite.gif"

# The brand book: six pages, written as PDF 1.4 by brand-book.mjs from JPEGs.
page() { # file title line1 line2 swatch
  field 1240 1754 "$work/page-field.png"
  convert "$work/page-field.png" \
    -fill "$red" -draw 'rectangle 0,0 39,1753' \
    -font "$font" -fill "$fg" -pointsize 96 -kerning 10 -gravity northwest -annotate +140+180 "$2" \
    -font "$body_font" -fill "$stone" -pointsize 34 -annotate +140+340 "$3" -annotate +140+400 "$4" \
    -fill "$5" -draw 'rectangle 140,560 1100,1400' \
    -font "$font" -fill "$sand" -pointsize 22 -kerning 6 -gravity southwest -annotate +140+80 'TALVERN BRAND GUIDELINES' \
    "$work/page.png"
  jpg "$work/page.png" -resize 1240x1754 "$1"
}
page "$work/p1.jpg" 'TALVERN' 'Brand guidelines' 'Desk glass for the newsroom' "$navy"
page "$work/p2.jpg" 'WORDMARK' 'Always in capitals, widely spaced.' 'Oswald 700; fallback Arial Black.' "$bg"
page "$work/p3.jpg" 'COLOUR' 'Ink #0D0F12 · Paper #E8E4DC · Sand #B8A990' 'Signal red #B22234 · Navy #1A2332' "$red"
page "$work/p4.jpg" 'TYPE' 'Source Sans 3 for text, Oswald for display,' 'IBM Plex Mono for labels and times.' "$navy"
page "$work/p5.jpg" 'MARK' 'The monogram sits on ink with the red bar' 'at its left edge. Keep clear space around it.' "$bg"
page "$work/p6.jpg" 'MOTION' 'A slow zoom behind the wordmark;' 'the load bar runs in signal red.' "$red"
node "$here/scripts/brand-book.mjs" "$out/TALVERN-Brand-Guidelines.pdf" "$work"/p{1,2,3,4,5,6}.jpg

# The splash video: 6 s of a slow zoom into the still, 1920x1080 at 30 fps,
# one H.264 track and no sound.
backdrop 1920 1080 "$work/video.png"
ffmpeg -v error -y -loop 1 -framerate 30 -i "$work/video.png" \
  -vf "scale=3840:2160,zoompan=z='1+0.08*on/179':x='iw/2-(iw/zoom/2)':y='ih/2-(ih/zoom/2)':d=1:s=1920x1080:fps=30,format=yuv420p" \
  -frames:v 180 -r 30 -an -c:v libx264 -profile:v high -preset slow -crf 24 -movflags +faststart \
  "$out/splash.mp4"

echo "brand media written to $out"
