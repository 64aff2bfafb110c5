#!/usr/bin/env bash
# Makes the demo's banner advert, an animated GIF (1280 x 80, looping): the name, and three
# sample adverts in turn, each with a light sweeping across before it rests. The fake service
# serves it as the sample picture advert (tests/fakeservice/demo-advert.gif, built into the
# program). Needs ImageMagick and the Noto CJK fonts (`bash scripts/install-deps.sh test`).
#   bash scripts/make-demo-advert.sh [OUTPUT]    (default: tests/fakeservice/demo-advert.gif)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/options-lib.sh
case "${1:-}" in
  -h | --help) script_usage "$0"; exit 0 ;;
  -*) unknown_option make-demo-advert.sh "$1" ;;
esac
(($# <= 1)) || { echo "make-demo-advert.sh: one output file at most (see --help)" >&2; exit 2; }
output=${1:-tests/fakeservice/demo-advert.gif}
[[ $output == *.gif ]] || { echo "make-demo-advert.sh: the output must be a .gif file, not $output" >&2; exit 2; }
font=$(fc-match -f '%{file}' 'Noto Sans CJK SC:bold')
[ -s "$font" ] || { echo "make-demo-advert.sh: no Noto Sans CJK font" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tovan-advert-XXXXXX")
trap 'rm -rf "$work"' EXIT

width=1280
height=80
steps=8  # frames per advert: the sweep, then a rest on the last one
adverts=("上海—北京 整车零担 每日发车" "拼箱舱位本周特价 欢迎来电咨询" "发布信息 · 即时聊天 · 成交即时更新")
frames=()
n=0
for advert in "${adverts[@]}"; do
  for ((step = 0; step < steps; step++)); do
    frame=$work/frame$(printf %02d "$n").png
    convert -size "${width}x${height}" gradient:'#0b3d91'-'#1e6fd2' \
      \( -size "160x${height}" gradient:'#ffffff00'-'#ffffff55' -rotate 90 \) \
      -geometry "+$((step * width / (steps - 2) - 200))+0" -composite \
      -font "$font" -fill white -pointsize 34 -annotate +24+53 'Tovan' \
      -fill '#ffd54a' -pointsize 30 -annotate +150+52 '货运信息' \
      -fill white -pointsize 28 -annotate +330+51 "$advert" \
      -fill '#cfe3ff' -pointsize 16 -annotate +1150+70 '（演示广告）' \
      "$frame"
    # Delays in hundredths of a second.
    if ((step == steps - 1)); then frames+=(-delay 150 "$frame"); else frames+=(-delay 8 "$frame"); fi
    n=$((n + 1))
  done
done
convert "${frames[@]}" -loop 0 +dither -colors 32 -layers Optimize "$output"
echo "$output"
