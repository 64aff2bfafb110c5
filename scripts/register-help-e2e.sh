#!/usr/bin/env bash
# The real client under Xvfb and openbox on a small screen (1024x700 unless --screen says
# otherwise, at the scale factor --scale gives), against the fake service with its sample data, on
# a computer not registered yet:
#   1. the member agrees to the data collection and gets the login dialog;
#   2. "注册", then "我接受" on the terms, opens the registration form, its frame on the screen;
#   3. "注册帮助" adds the help beside the form where the screen has room for both, below it where
#      it has not: the form, grown by it, still has its frame, title bar and close box included,
#      on the screen;
#   4. "注册帮助" again closes the help: the form stands where it stood before.
# The figures of each frame are printed; screenshots go to the --shots folder: look at them. Exit
# 0 when all of it was seen.
#   --build DIR     build folder holding app/tovan and the test programs (default: build-release)
#   --certs DIR     test certificates (default: made afresh in a temporary folder)
#   --shots DIR     where the screenshots go (default: the build folder's screenshots/register-help)
#   --screen WxH    the screen's size in pixels (default: 1024x700)
#   --scale F       the client's scale factor, QT_SCALE_FACTOR (default: 1)
#   -h, --help      this text
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/demo-lib.sh
demo_screen_options register-help-e2e.sh 1024x700 1 "$@"
demo_shots_check register-help-e2e.sh register-help "${demo_args[@]}"

mkdir -p "$shots"
demo_sample_start register-help-e2e.sh register-help

# A computer no member registered from: the account saved without auto-login, the mark of a
# registration taken away again (the consent is asked then as well).
demo_make_profile "$work/xdg" "$demo_https_port" "$certs/ca.crt"
"$profile" --user "$user" --password "$password" --manual
registry=$XDG_CONFIG_HOME/Kelvaro/registry.ini
[ -f "$registry" ] || fail "the profile holds no $registry"
sed -i 's/^HaveRegUser=true$/HaveRegUser=false/' "$registry"

QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale setsid "$tovan" >"$work/tovan.log" 2>&1 &
client=$!
demo_track "$client"

frame_on_screen() {
  local l t r b
  read -r l t r b < <(frame_of "$1")
  ((l >= 0 && t >= 0 && r < screen_width && b < screen_height))
}
width_of() { xwininfo -id "$1" | awk '/^  Width/ {print $NF}'; }
wider_than() { (($(width_of "$1") > $2)); }
width_is() { (($(width_of "$1") == $2)); }
# Logical pixels of the client to the screen's.
px() { python3 -c "import sys; print(round(float(sys.argv[1]) * $scale))" "$1"; }
# Whether window $1's frame stands within 3 pixels of $2,$3 (the roundings of a scale factor).
stands_at() {
  local l t
  read -r l t _ _ < <(frame_of "$1")
  (((l - $2) * (l - $2) + (t - $3) * (t - $3) <= 9))
}

# 1. The consent ("确定" is the box's default button), then the login dialog.
wait_until 60 window_named 温馨提示： >/dev/null || fail "no consent box"
consent=$(window_found 温馨提示：) || fail "the window 温馨提示： went as it was found"
demo_activate "$consent" || fail "the consent box did not get the keyboard"
xdotool key Return
wait_until 60 window_named 登录 >/dev/null || fail "no login dialog"
login=$(window_found 登录) || fail "the window 登录 went as it was found"
demo_activate "$login" || fail "the login dialog did not get the keyboard"

# 2. "注册" below "登录" on the left (28 pixels in from the dialog's left side, 225 below its top),
# then "我接受", left of the middle of the terms' bottom row.
xdotool mousemove --sync --window "$login" "$(px 46)" "$(px 225)" click 1
wait_until 20 window_named 服务条款 >/dev/null || fail "注册 opened no terms"
terms=$(window_found 服务条款) || fail "the window 服务条款 went as it was found"
demo_activate "$terms" || fail "the terms did not get the keyboard"
xdotool mousemove --sync --window "$terms" "$(px 232)" "$(px 476)" click 1
wait_until 20 window_named 用户注册 >/dev/null || fail "我接受 opened no registration form"
form=$(window_found 用户注册) || fail "the window 用户注册 went as it was found"
wait_until 10 frame_on_screen "$form" ||
  fail "the registration form's frame is off the $demo_screen screen: $(frame_of "$form")"
echo "registration form: frame $(frame_of "$form")"
shot form

# 3. "注册帮助", right of "账号检测" on the first row: beside the form or below it.
narrow=$(width_of "$form")
read -r stood_x stood_y _ _ < <(frame_of "$form")
demo_activate "$form" || fail "the registration form did not get the keyboard"
xdotool mousemove --sync --window "$form" "$(px 398)" "$(px 25)" click 1
xdotool mousemove 0 "$((screen_height - 1))"
wait_until 10 log_has 'help opened' || fail "注册帮助 did not open the help"
if log_has 'help opened beside the form'; then
  wait_until 10 wider_than "$form" "$((narrow + $(px 300)))" ||
    fail "the help beside the form did not widen it ($(width_of "$form") pixels)"
  where=beside
else
  where=below
fi
wait_until 10 frame_on_screen "$form" ||
  fail "with its help the registration form's frame is off the $demo_screen screen: $(frame_of "$form")"
echo "registration form with its help $where it: frame $(frame_of "$form")"
shot form-help

# 4. "注册帮助" again: the help closes, the form stands where it stood.
demo_activate "$form" || fail "the registration form did not get the keyboard back"
if [ "$where" = below ]; then
  # The form scrolled down to the help: back to its first row with the wheel, at the form's left
  # edge (beside the help's text, which would scroll itself).
  xdotool mousemove --sync --window "$form" 1 "$(px 200)" click --repeat 30 --delay 20 4
fi
xdotool mousemove --sync --window "$form" "$(px 398)" "$(px 25)" click 1
xdotool mousemove 0 "$((screen_height - 1))"
wait_until 10 stands_at "$form" "$stood_x" "$stood_y" ||
  fail "with its help closed the form stands at $(frame_of "$form"), not at $stood_x,$stood_y"
wait_until 10 width_is "$form" "$narrow" ||
  fail "with its help closed the form is $(width_of "$form") pixels wide, not $narrow"
echo "registration form with its help closed: frame $(frame_of "$form")"
shot form-closed-help

demo_stop_sample_client register-help-e2e.sh
echo "on the $demo_screen screen the registration form stays on it as its help opens"
