#!/usr/bin/env bash
# Start-up time: from process start until the program's first top-level window is mapped on the
# X server, for the client and for an empty Qt Widgets program started the same way (same
# display, same kind of profile), as interleaved pairs (client, empty, client, empty, …); prints
# the medians and the median of the per-pair ratios.
#   bash scripts/bench-startup.sh [--build DIR] [PAIRS]        (default 15 pairs)
# Without --build, a release build is made outside the checkout, in
# ${XDG_CACHE_HOME:-~/.cache}/tovan-bench-build.
set -euo pipefail
cd "$(dirname "$0")/.."

build=
pairs=15
while (($#)); do
  case $1 in
    --build) build=$2; shift 2 ;;
    -h|--help) sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) pairs=$1; shift ;;
  esac
done
if [ -z "$build" ]; then
  build=${XDG_CACHE_HOME:-$HOME/.cache}/tovan-bench-build
  source scripts/build-lib.sh
  release_build -DTOVAN_BENCHMARKS=ON "$build" \
    tovan empty_window_bench tovan-fakeservice tovan-demo-profile
fi
empty=$build/benchmarks/empty_window_bench
[ -x "$empty" ] || { echo "bench-startup: $empty is not built (-DTOVAN_BENCHMARKS=ON)" >&2; exit 1; }

source scripts/demo-lib.sh
demo_programs "$build" bench-startup
work=$(mktemp -d "${TMPDIR:-/tmp}/tovan-bench-XXXXXX")
trap 'demo_stop_all; rm -rf "$work"' EXIT

bash tests/certs/make-test-certs.sh "$work/certs" >/dev/null
# No window manager: the program's own top-level window is mapped straight on the root window.
demo_start_xvfb "$work" || { echo "Xvfb did not start" >&2; exit 1; }
export QT_QPA_PLATFORM=xcb
demo_start_fake "$fake" "$work/certs" "$work/fake.log" 0 || { echo "no fake service" >&2; exit 1; }

# One profile for both programs: consent given, settings pointing at the fake service.
demo_make_profile "$work/xdg" "$demo_https_port" "$work/certs/ca.crt"
"$profile" --user nobody --password none

python3 scripts/x-map-time.py --pairs "$pairs" "$tovan" "$empty"
