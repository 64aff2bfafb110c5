# shellcheck shell=bash
# Shared by the scripts that build Tovan's programs in a folder of their own (sourced; run from the
# checkout's root, as those scripts are): the run command's build-release, the benchmarks'
# build-bench and the threaded test programs' build-tsan.
#   bash scripts/build-lib.sh --help     this text

# The load average with the machine's processors it is spread over (all of them: the load is the
# machine's), and those this process may run on when its processor affinity (taskset) holds fewer;
# a benchmark prints it when its measuring starts and when it ends:
#   load_line start   prints "load average at the start: 1.02 0.80 0.51 on 8 processors (this run
#                     may use 2)"; "end": "load average at the end: …"
load_line() {
  local all usable
  all=$(getconf _NPROCESSORS_ONLN)
  usable=$(nproc)
  echo "load average${1:+ at the $1}: $(cut -d' ' -f1-3 /proc/loadavg) on $all processors$(
    ((usable == all)) || echo " (this run may use $usable)")"
}

# Builds the targets in the build folder DIR, used as it is:
#   release_build [OPTION...] DIR TARGET...
#     -DNAME=VALUE   a CMake option of a new folder's configuration (as many as needed)
#     --jobs N       parallel build jobs (default: the number of processors)
#     --log FILE     where the configuration's output goes (shown when it fails; default
#                    DIR/configure.log)
#     --what TEXT    what the build line names: "Building TEXT (first run, a few minutes)…",
#                    "Building TEXT: what changed…"
# A folder without a configuration is configured as a Release build (Ninja unless CMAKE_GENERATOR
# says otherwise); one configured before is left as it is. Each step says itself in one line,
# with the build's own progress under it, and a step with nothing to do says nothing: a later run
# of a built folder is silent, with Ninja or with make.
release_build() {
  local options=() jobs log="" what="" first=0 plan=""
  jobs=$(nproc)
  while (($#)); do
    case "$1" in
      -D*) options+=("$1"); shift ;;
      --jobs) jobs=$2; shift 2 ;;
      --log) log=$2; shift 2 ;;
      --what) what=" $2"; shift 2 ;;
      *) break ;;
    esac
  done
  local build=$1
  shift
  log=${log:-$build/configure.log}
  if [ ! -f "$build/CMakeCache.txt" ] ||
    { [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; }; then
    first=1
    echo "Configuring the build…"
    mkdir -p "$build"
    if ! CMAKE_GENERATOR=${CMAKE_GENERATOR:-Ninja} cmake -S . -B "$build" \
      -DCMAKE_BUILD_TYPE=Release "${options[@]}" >"$log" 2>&1; then
      cat "$log" >&2
      echo "${0##*/}: configuring failed (the output above is in $log)" >&2
      exit 1
    fi
  fi
  local heading="Building what changed…"
  [ -z "$what" ] || heading="Building$what: what changed…"
  ((first)) && heading="Building$what (first run, a few minutes)…"
  if [ -f "$build/build.ninja" ]; then
    # Ninja knows in advance whether there is work; its own progress line shows how far it is.
    plan=$(ninja -C "$build" -n "$@" 2>/dev/null || true)
    [[ $plan != *"no work to do"* ]] || return 0
    echo "$heading"
    cmake --build "$build" -j"$jobs" --target "$@"
    return
  fi
  # make does not: its output is shown from its first line of work on, without the lines every
  # run prints (each target's "Built target", its dependency and code-generator checks).
  cmake --build "$build" -j"$jobs" --target "$@" 2>&1 | awk -v heading="$heading" '
    /^\[ *[0-9]+%\] (Built target|Automatic (MOC|UIC|RCC)[A-Za-z ]* for target) / { next }
    /^Consolidate compiler generated dependencies of target / { next }
    /^g?make(\[[0-9]+\])?: (Entering|Leaving) directory / { next }
    !shown { print heading; shown = 1 }
    { print; fflush() }'
}

# The llvm-symbolizer of the clang that builds (Debian package llvm-14, which clang only
# recommends): the sanitizer runtime names a report's functions through it, and finds it by no
# other name than its bare one. Prints nothing without clang.
#   tsan_symbolizer   prints "/usr/lib/llvm-14/bin/llvm-symbolizer"
tsan_symbolizer() {
  local clang
  clang=$(command -v clang) || return 0
  echo "$(dirname "$(readlink -f "$clang")")/llvm-symbolizer"
}

# ThreadSanitizer's options for the threaded test programs (scripts/tsan.sh, and the test
# command's commands that run one of them again): tests/tsan.supp's suppressions name functions,
# which only the symbolizer gives a report.
# ignore_noninstrumented_modules: C library calls made from inside libraries built without the
# sanitizer (Qt, GLib, gloox, libcurl, ...) are theirs to order; ours are all still checked.
tsan_options() {
  local symbolizer
  symbolizer=$(tsan_symbolizer)
  echo "suppressions=$PWD/tests/tsan.supp halt_on_error=1 second_deadlock_stack=1" \
    "ignore_noninstrumented_modules=1${symbolizer:+ external_symbolizer_path=$symbolizer}"
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  source "$(dirname "$0")/options-lib.sh"
  library_main "$0" "$@"
fi
