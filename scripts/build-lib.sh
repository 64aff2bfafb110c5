# shellcheck shell=bash
# Shared by the scripts that build a release Tovan of their own (sourced; run from the checkout's
# root, as those scripts are).

# Configures the folder DIR as a release build and builds the targets named after it:
#   release_build [OPTION...] DIR TARGET...
#     -DNAME=VALUE   a CMake option of the configuration (as many as needed)
#     --ccache       ccache as the compiler launcher, where it is installed
#     --jobs N       parallel build jobs (default: the number of processors)
#     --quiet        no build output (the configuration's goes to /dev/null unless --once)
#     --once LOG     a folder used as it is: configured only when it is not yet (Ninja for a new
#                    one), its output into LOG and shown when it fails; built only when Ninja has
#                    work there (a Makefile folder is always asked); each step says itself in a line
release_build() {
  local options=() jobs once="" quiet=0 first=0 plan=""
  jobs=$(nproc)
  while (($#)); do
    case "$1" in
      -D*) options+=("$1"); shift ;;
      --ccache)
        if command -v ccache >/dev/null; then
          options+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
        fi
        shift ;;
      --jobs) jobs=$2; shift 2 ;;
      --quiet) quiet=1; shift ;;
      --once) once=$2; shift 2 ;;
      *) break ;;
    esac
  done
  local build=$1
  shift
  if [ -z "$once" ]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release "${options[@]}" >/dev/null
    if ((quiet)); then
      cmake --build "$build" -j"$jobs" --target "$@" >/dev/null
    else
      cmake --build "$build" -j"$jobs" --target "$@"
    fi
    return
  fi
  if [ ! -f "$build/CMakeCache.txt" ] ||
    { [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; }; then
    first=1
    echo "Configuring the build…"
    if ! CMAKE_GENERATOR=${CMAKE_GENERATOR:-Ninja} cmake -S . -B "$build" \
      -DCMAKE_BUILD_TYPE=Release "${options[@]}" >"$once" 2>&1; then
      cat "$once" >&2
      echo "${0##*/}: configuring failed (the output above is in $once)" >&2
      exit 1
    fi
  fi
  # Ninja's own progress line shows how far the build is.
  [ -f "$build/build.ninja" ] && plan=$(ninja -C "$build" -n "$@" 2>/dev/null || true)
  [[ $plan != *"no work to do"* ]] || return 0
  if ((first)); then
    echo "Building (first run, a few minutes)…"
  else
    echo "Building what changed…"
  fi
  cmake --build "$build" -j"$jobs" --target "$@"
}
