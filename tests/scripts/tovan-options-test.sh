#!/usr/bin/env bash
# The client's command line without a display: usage and version are printed and the program
# ends; a wrong option or value is refused with a message and a non-zero status. Every case must
# end on its own within a few seconds (no window is ever opened).
#   tovan-options-test.sh PATH_TO_TOVAN PROJECT_VERSION
set -uo pipefail
tovan=${1:?path to tovan}
version=${2:?project version}
work=$(mktemp -d "${TMPDIR:-/tmp}/tovan-options-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
checks=0

# expected status | what stdout or stderr must contain | arguments
cases=(
  "0|Usage: tovan [options]|--help"
  "0|--https-port <port>|-h"
  "0|Tovan $version|--version"
  "2|Unknown option 'bogus'|--bogus"
  "2|Unknown option 'x'|-x"
  "2|unexpected argument 'extra'|extra"
  "2|--https-port: 'abc' is not a port number|--https-port abc"
  "2|--xmpp-port: '70000' is not a port number|--xmpp-port=70000"
  "2|--host: 'a b' is not a host name or address|--host=a b"
  "2|Missing value after '--ca-file'|--ca-file"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r want text args <<<"$entry"
  if [[ $args == --host=* ]]; then argv=("$args"); else read -ra argv <<<"$args"; fi
  status=0
  checks=$((checks + 1))
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 20 "$tovan" "${argv[@]}" \
    >"$work/out" 2>"$work/err" </dev/null || status=$?
  if ((status != want)) || ! grep -qF -- "$text" "$work/out" "$work/err"; then
    echo "FAIL: tovan ${argv[*]}: status $status (want $want), output:"
    cat "$work/out" "$work/err"
    failures=$((failures + 1))
  fi
done
# The help lists every option the settings file can be overridden with.
"$tovan" --help >"$work/help" 2>&1
for option in --host --https-port --xmpp-port --ca-file --update-key --version; do
  checks=$((checks + 1))
  grep -qF -- "$option" "$work/help" || { echo "FAIL: --help does not list $option"; failures=$((failures + 1)); }
done
# Usage goes to stdout alone: nothing of it on stderr.
checks=$((checks + 1))
"$tovan" --help 2>"$work/err" >/dev/null
[ ! -s "$work/err" ] || { echo "FAIL: --help wrote to stderr"; failures=$((failures + 1)); }

echo "$((checks - failures)) passed, $failures failed"
((failures == 0))
