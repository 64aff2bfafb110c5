#!/usr/bin/env bash
# Installs the Debian packages Tovan needs, skipping what is present (one look at dpkg's database,
# nothing printed when all is there).
#   install-deps.sh run    what building the client and running the demo take (the run command)
#   install-deps.sh test   that, and the test and analysis tools (the test command)
# Installing prosody does not leave Debian's system-wide prosody service behind: the demo and the
# tests start a throwaway prosody of their own. Where this script installed prosody and that
# service was not running before, it stops and disables the service again (systemd); on a machine
# without systemd it says so and does nothing.
set -euo pipefail

# Installed without Debian's recommendations: every program the scripts call is named here, with
# its package (the shell's own tools, coreutils, util-linux' flock, setsid, taskset, unshare and
# nsenter, mount's mount, findutils, diffutils, sed, grep and mawk come with every Debian system).
run_packages=(
  cmake ninja-build g++ pkg-config openssl ca-certificates python3
  qt6-base-dev qt6-multimedia-dev libqt6svg6 qt6-translations-l10n
  libgloox-dev libpcre2-dev libjpeg-dev libcurl4-openssl-dev libssl-dev
  libxcb1-dev       # the client asks X where the keyboard is
  prosody lua-unbound
  fonts-noto-cjk fonts-arphic-ukai
  procps            # pgrep, ps: run.sh finds its display server's process
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth        # Xvfb, xvfb-run (which needs xauth, only a recommendation of xvfb)
  openbox
  x11-utils         # xprop, xwininfo
  x11-xkb-utils     # xkbcomp: the small-screen check's keyboard map
  imagemagick       # import, convert, compare: screenshots and their checks
  xdotool xclip
  fontconfig        # fc-match: the demo's advert picture
  make              # the build step's check with CMake's makefiles
  binutils          # nm: the layer check's symbol tables
  heaptrack         # the memory and soak benchmarks' heap
  clang libclang-rt-14-dev lld
  llvm-14           # llvm-symbolizer (only a recommendation of clang's): without it ThreadSanitizer's
                    # reports have no function names, and tests/tsan.supp, which names functions,
                    # suppresses nothing
)

source "$(dirname "$0")/options-lib.sh"
(($# <= 1)) || { echo "install-deps.sh: one of run or test (see --help)" >&2; exit 2; }
case "${1:-}" in
  -h | --help) script_usage "$0"; exit 0 ;;
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  -*) unknown_option install-deps.sh "$1" ;;
  *) echo "install-deps.sh: say run or test, not \"${1:-}\" (see --help)" >&2; exit 2 ;;
esac

declare -A present=()
while read -r status name; do
  [ "$status" = installed ] && present[$name]=1
done < <(dpkg-query -W -f='${db:Status-Status} ${Package}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  [ -n "${present[$p]:-}" ] || missing+=("$p")
done
((${#missing[@]})) || exit 0

sudo=()
how=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "install-deps.sh: installing the missing Debian packages (${missing[*]}) takes root's" \
      "rights, and sudo is not installed: run \`bash scripts/install-deps.sh $1\` as root (after su -)." >&2
    exit 1
  fi
  sudo=(sudo)
  how=" through sudo"
fi

# Whether systemd manages this machine ("offline": systemctl is there, systemd is not running).
systemd_running() {
  local state
  state=$(systemctl is-system-running 2>/dev/null) || true
  [ -n "$state" ] && [ "$state" != offline ] && [ "$state" != unknown ]
}
installs_prosody=0
prosody_was_active=0
for p in "${missing[@]}"; do [ "$p" = prosody ] && installs_prosody=1; done
if ((installs_prosody)) && systemd_running && systemctl is-active --quiet prosody.service; then
  prosody_was_active=1
fi

# apt's output goes into a log (shown when it fails); its progress lines (APT::Status-Fd:
# "dlstatus:…:PERCENT:…", "pmstatus:…:PERCENT:…") become one line, updated in place on a terminal.
log=$(mktemp "${TMPDIR:-/tmp}/tovan-install-XXXXXX.log")
# $1 names the download phase.
show_progress() {
  local line kind id percent rest phase="" shown=""
  while IFS= read -r line; do
    case $line in
      dlstatus:*) phase=$1 ;;
      pmstatus:*) phase="unpacking and setting up" ;;
      *) printf '%s\n' "$line" >>"$log"; continue ;;
    esac
    IFS=: read -r kind id percent rest <<<"$line"
    if [ -t 1 ]; then
      [ -n "$shown" ] && [ "$shown" != "$phase" ] && printf '\n'
      printf '\r  %s %3d%%' "$phase" "${percent%%.*}"
    elif [ "$shown" != "$phase" ]; then
      printf '  %s…\n' "$phase"
    fi
    shown=$phase
  done
  if [ -t 1 ] && [ -n "$shown" ]; then printf '\n'; fi
}
# apt-get with the name of its download phase first. Its progress comes on a descriptor of its
# own (3, made inside sudo, which passes none but the first three); its output and the packages'
# scripts' go straight into the log: apt makes its progress descriptor non-blocking, and a script
# writing to that pipe while it is full (a busy machine) fails with an I/O error.
apt_get() {
  local phase=$1
  shift
  # shellcheck disable=SC2016 # the inner shell expands them
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive sh -c 'log=$1; shift; exec apt-get "$@" 3>&1 >>"$log" 2>&1' \
    sh "$log" -q -o APT::Status-Fd=3 -o Dpkg::Use-Pty=0 "$@" | show_progress "$phase"
}

echo "Installing Debian packages$how: ${missing[*]}…"
if ! { apt_get "reading Debian's package lists" update &&
  apt_get downloading install -y --no-install-recommends "${missing[@]}"; }; then
  # An empty log: apt-get never ran, sudo refused (in its own words, above).
  if [ ! -s "$log" ] && ((${#sudo[@]})); then
    rm -f "$log"
    echo "install-deps.sh: sudo did not run apt-get (its reason above): run" \
      "\`bash scripts/install-deps.sh ${1}\` as root (su -), or as a user sudo lets install packages." >&2
    exit 1
  fi
  echo "install-deps.sh: apt-get failed; the end of its output ($log):" >&2
  tail -n 30 "$log" >&2
  exit 1
fi
rm -f "$log"

if ((installs_prosody && !prosody_was_active)); then
  if systemd_running; then
    "${sudo[@]}" systemctl disable --now --quiet prosody.service
    echo "Stopped and disabled Debian's system-wide prosody service, which installing prosody" \
      "started (the demo and the tests start a prosody of their own)."
  else
    echo "No systemd on this machine: Debian's system-wide prosody service is left as its" \
      "package set it up (the demo and the tests start a prosody of their own)."
  fi
fi
