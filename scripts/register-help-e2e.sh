#!/usr/bin/env bash
# The real client under Xvfb and openbox on a small screen (1024x700 unless --screen says
# otherwise), against the fake service with its sample data, on a computer not registered yet:
#   1. the member agrees to the data collection and gets the login dialog;
#   2. "注册", then "我接受" on the terms, opens the registration form, its frame on the screen;
#   3. "注册帮助" adds the help beside the form: the form, grown by it, still has its frame, title
#      bar and close box included, on the screen.
# The figures of each frame are printed; screenshots go to the --shots folder: look at them. Exit
# 0 when all of it was seen.
#   --build DIR     build folder holding app/tovan and the test programs (default: build-release)
#   --certs DIR     test certificates (default: made afresh in a temporary folder)
#   --shots DIR     where the screenshots go (default: the build folder's screenshots/register-help)
#   --screen WxH    the screen's size in pixels (default: 1024x700)
#   -h, --help      this text
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/demo-lib.sh
demo_screen_options register-help-e2e.sh 1024x700 "" "$@"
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

QT_QPA_PLATFORM=xcb setsid "$tovan" >"$work/tovan.log" 2>&1 &
client=$!
demo_track "$client"

frame_on_screen() {
  local l t r b
  read -r l t r b < <(frame_of "$1")
  ((l >= 0 && t >= 0 && r < screen_width && b < screen_height))
}
width_of() { xwininfo -id "$1" | awk '/^  Width/ {print $NF}'; }
wider_than() { (($(width_of "$1") > $2)); }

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
xdotool mousemove --sync --window "$login" 46 225 click 1
wait_until 20 window_named 服务条款 >/dev/null || fail "注册 opened no terms"
terms=$(window_found 服务条款) || fail "the window 服务条款 went as it was found"
demo_activate "$terms" || fail "the terms did not get the keyboard"
xdotool mousemove --sync --window "$terms" 232 476 click 1
wait_until 20 window_named 用户注册 >/dev/null || fail "我接受 opened no registration form"
form=$(window_found 用户注册) || fail "the window 用户注册 went as it was found"
wait_until 10 frame_on_screen "$form" ||
  fail "the registration form's frame is off the $demo_screen screen: $(frame_of "$form")"
echo "registration form: frame $(frame_of "$form")"
shot form

# 3. "注册帮助", right of "账号检测" on the first row.
narrow=$(width_of "$form")
demo_activate "$form" || fail "the registration form did not get the keyboard"
xdotool mousemove --sync --window "$form" 398 25 click 1
xdotool mousemove 0 "$((screen_height - 1))"
wait_until 10 wider_than "$form" "$((narrow + 300))" || fail "注册帮助 did not open the help"
wait_until 10 frame_on_screen "$form" ||
  fail "with its help the registration form's frame is off the $demo_screen screen: $(frame_of "$form")"
echo "registration form with its help: frame $(frame_of "$form")"
shot form-help

demo_stop_sample_client register-help-e2e.sh
echo "on the $demo_screen screen the registration form stays on it as its help opens"
