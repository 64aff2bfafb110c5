#!/usr/bin/env bash
# The real client under Xvfb and openbox on a small screen (1024x768 unless --screen says
# otherwise), against the fake service with its sample data, on a member's first start:
#   1. the main window opens maximized with its frame, caption line included, on the screen;
#   2. twelve Chinese characters typed into the search box show whole: the typed text, read back
#      through the clipboard, is all there, and the second six characters take as much room on
#      the screen as the first six (a box squeezed or covered by its neighbours cuts them off);
#   3. the frame's restore button gives a window whose frame lies on the screen, and the twelve
#      characters typed again show whole in the restored window.
# Screenshots of each step go to the --shots folder; look at them. Exit 0 when all of it was seen.
#   --build DIR     build folder holding app/tovan and the test programs (default: build-release)
#   --certs DIR     test certificates (default: made afresh in a temporary folder)
#   --shots DIR     where the screenshots go (default: the build folder's screenshots/small-screen)
#   --screen WxH    the screen's size in pixels (default: 1024x768)
#   -h, --help      this text
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/demo-lib.sh
demo_screen_options small-screen-e2e.sh 1024x768 "" "$@"
demo_shots_check small-screen-e2e.sh small-screen "${demo_args[@]}"

mkdir -p "$shots"
demo_sample_start small-screen-e2e.sh small

# A first start (no window geometry saved) with the account saved and auto-login.
demo_make_profile "$work/xdg" "$demo_https_port" "$certs/ca.crt"
"$profile" --user "$user" --password "$password"

frame_on_screen() {
  local l t r b
  read -r l t r b < <(frame_of "$1")
  ((l >= 0 && t >= 0 && r < screen_width && b < screen_height))
}

# The characters typed below on keys of their own (F13 on) in the display's keymap. Without them
# xdotool binds each character to a spare key for its stroke and takes the binding back at once,
# and a client that reads the keymap after that gets no character.
first=上海浦东宁波
second=钢材冷链专线
bind_characters() {
  xkbcomp -w 0 "$DISPLAY" "$work/keymap.xkb" &&
    python3 - "$work/keymap.xkb" "$1" <<'PY' &&
import re
import sys

path, text = sys.argv[1], sys.argv[2]
keymap = open(path, encoding="utf-8").read()
keys = ""
for i, ch in enumerate(text):
    key = "<FK%d>" % (13 + i)
    keymap = re.sub(r"\n    key %s \{[^}]*\};" % re.escape(key), "", keymap)
    keys += "    key %s { [ U%04X ] };\n" % (key, ord(ch))
# Before the first key of the symbols.
symbols = keymap.index("xkb_symbols")
first = keymap.index("    key <", symbols)
open(path, "w", encoding="utf-8").write(keymap[:first] + keys + keymap[first:])
PY
    xkbcomp -w 0 "$work/keymap.xkb" "$DISPLAY"
}
bind_characters "$first$second" || fail "the characters could not be put on keys of their own"

QT_QPA_PLATFORM=xcb setsid "$tovan" >"$work/tovan.log" 2>&1 &
client=$!
demo_track "$client"
wait_until 60 log_has 'main window shown' || fail "no main window"
wait_until 60 log_has 'account login success' || fail "no login"
wait_until 30 log_has 'list shows its first page' || fail "the list shows no messages"

# 1. Maximized, as a first start opens, with the frame on the screen.
main=$(window_found Tovan) || fail "no main window captioned \"Tovan\""
wait_until 10 maximized "$main" || fail "the main window did not open maximized"
wait_until 5 frame_on_screen "$main" ||
  fail "the maximized window's frame is off the $demo_screen screen: $(frame_of "$main")"
shot maximized

# The search box's text, taken as a member would: select all, copy, read the clipboard; then
# back to the end of the box (no selection left to paint).
search_box_is() {
  xdotool key --clearmodifiers ctrl+a ctrl+c
  typed_now=$(timeout 5 xclip -o -selection clipboard 2>/dev/null || true)
  xdotool key End
  [ "$typed_now" = "$1" ]
}
# Empties the search box (the window keeps the keyboard in it).
empty_box() {
  xdotool windowactivate --sync "$main"
  xdotool key --clearmodifiers ctrl+a BackSpace
}
# Empties the search box and types $1 into it; a text that came out short or wrong is typed
# again (three tries).
type_text() {
  local try
  for try in 1 2 3; do
    empty_box
    xdotool type --delay 80 "$1"
    wait_until 10 search_box_is "$1" && return 0
  done
  return 1
}
# The picture of the screen as PPM in the file $1.
screen_ppm() { import -window root "$work/screen.png" && convert "$work/screen.png" "$1"; }
# The pictures of the screen are read by a few lines of Python (no imaging module needed).
cat >"$work/pictures.py" <<'PY'
import sys

def read(path):
    """Width, height and RGB bytes of a binary PPM file."""
    data = open(path, "rb").read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    return int(fields[1]), int(fields[2]), data[at + 1:]

def search_box(path, x):
    """The middle of the first white field from the top in column x: 12 to 40 pixels tall and
    white for 60 pixels to the right (the banner's letters above it are narrower)."""
    w, h, rgb = read(path)

    def white(px, py):
        i = 3 * (py * w + px)
        return min(rgb[i:i + 3]) >= 250

    run = 0
    for y in range(h):
        if white(x, y):
            run += 1
            continue
        middle = y - run // 2 - 1
        if 12 <= run <= 40 and all(white(px, middle) for px in range(x, min(w, x + 60))):
            return middle
        run = 0
    sys.exit("no search box in column %d" % x)

def text_span(before_path, after_path):
    """How wide the strokes are that turned dark from one picture to the other (the left of the
    leftmost to the right of the rightmost); fails when they lie on more than one line of text
    (something else than the search box changed)."""
    w, h, before = read(before_path)
    _, _, after = read(after_path)
    xs, ys = [], []
    for y in range(h):
        row = y * w * 3
        for x in range(w):
            i = row + 3 * x
            if max(after[i:i + 3]) < 100 and min(before[i:i + 3]) > 180:
                xs.append(x)
                ys.append(y)
    if not xs:
        return 0
    if max(ys) - min(ys) > 30:
        sys.exit("dark strokes appeared from y %d to %d" % (min(ys), max(ys)))
    return max(xs) - min(xs) + 1

if __name__ == "__main__":
    if sys.argv[1] == "box":
        print(search_box(sys.argv[2], int(sys.argv[3])))
    else:
        print(text_span(sys.argv[2], sys.argv[3]))
PY
text_span() { python3 "$work/pictures.py" span "$1" "$2"; }
# A click into the search box, as a member puts the keyboard there: the box is the first white
# strip 60 pixels right of the window's left edge (the label "关键字" is narrower).
click_search_box() {
  local left top y
  read -r left top _ _ < <(frame_of "$main")
  screen_ppm "$work/find.ppm" && y=$(python3 "$work/pictures.py" box "$work/find.ppm" $((left + 60))) &&
    xdotool mousemove --sync $((left + 60)) "$y" click 1 mousemove 0 "$((screen_height - 1))"
}

# 2. Twelve characters, six and then all of them; the second six as wide as the first in this
# font.
click_search_box || fail "no search box to click into"
empty_box
screen_ppm "$work/empty.ppm" || fail "no picture of the empty box"
type_text "$first" || fail "typed \"$first\", the search box holds \"$typed_now\""
screen_ppm "$work/half.ppm" || fail "no picture of the first six characters"
type_text "$first$second" || fail "typed \"$first$second\", the search box holds \"$typed_now\""
screen_ppm "$work/whole.ppm" || fail "no picture of the twelve characters"
shot typed
half=$(text_span "$work/empty.ppm" "$work/half.ppm") || fail "the picture changed beyond the box"
whole=$(text_span "$work/empty.ppm" "$work/whole.ppm") || fail "the picture changed beyond the box"
echo "six characters span $half pixels, twelve $whole"
((half > 0)) || fail "the six characters typed do not show"
# Twice the first six, less a character's spacing and the caret's room.
((whole * 10 >= half * 19)) ||
  fail "twelve characters span $whole pixels, six $half: the search box cuts the text"

# 3. The frame's restore button (a double click on the caption does the same).
read -r left top right _ < <(frame_of "$main")
xdotool mousemove --sync $(((left + right) / 2)) $((top + 6)) click --repeat 2 --delay 120 1
wait_until 10 not_maximized "$main" || fail "the main window was not restored"
wait_until 5 frame_on_screen "$main" ||
  fail "the restored window's frame is off the $demo_screen screen: $(frame_of "$main")"
xdotool mousemove 0 "$((screen_height - 1))"
shot restored
# The same text in the restored window: emptied (the keyboard is still in the box) and typed
# again, it spans what it did.
empty_box
click_search_box || fail "no search box to click into"
screen_ppm "$work/empty.ppm" || fail "no picture of the empty box"
type_text "$first$second" || fail "typed \"$first$second\", the search box holds \"$typed_now\""
screen_ppm "$work/whole.ppm" || fail "no picture of the twelve characters"
restored=$(text_span "$work/empty.ppm" "$work/whole.ppm") || fail "the picture changed beyond the box"
echo "in the restored window twelve characters span $restored pixels"
((restored * 10 >= half * 19)) ||
  fail "in the restored window twelve characters span $restored pixels, six $half: the text is cut"
shot restored-typed

demo_stop_sample_client small-screen-e2e.sh
echo "the main window fits the $demo_screen screen and its search box shows twelve characters"
