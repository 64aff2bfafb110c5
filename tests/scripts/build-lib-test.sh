#!/usr/bin/env bash
# The build step the run command and the benchmarks share (release_build of scripts/build-lib.sh),
# on a small Qt project with a generated-code step (AUTOMOC), with Ninja and with make: a first
# run configures and builds and says both in a line each; a later run with nothing to do prints
# nothing at all; a run after a change says "Building … what changed…" and builds; a folder is
# never configured again.
#   build-lib-test.sh PROJECT_FOLDER
set -uo pipefail
project=$(cd "${1:?project folder}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tovan-buildlib-XXXXXX")
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/source"
cat >"$work/source/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(small CXX)
set(CMAKE_AUTOMOC ON)
find_package(Qt6 REQUIRED COMPONENTS Core)
add_executable(small main.cpp Ticker.h)
target_link_libraries(small PRIVATE Qt6::Core)
CMAKE
cat >"$work/source/Ticker.h" <<'CPP'
#pragma once
#include <QObject>
class Ticker : public QObject {
    Q_OBJECT
signals:
    void ticked();
};
CPP
printf '#include "Ticker.h"\nint main() { Ticker t; return 0; }\n' >"$work/source/main.cpp"

failures=0
failed() {
  echo "FAIL $*"
  failures=$((failures + 1))
}
# Runs release_build in the small project ($1: generator, $2: --what's text) into $work/out.
build() {
  (
    cd "$work/source" || exit 1
    source "$project/scripts/build-lib.sh"
    local what=()
    [ -z "$2" ] || what=(--what "$2")
    CMAKE_GENERATOR=$1 release_build --jobs 2 "${what[@]}" "$work/build" small
  ) >"$work/out" 2>&1
}

# generator | --what's text | the line of a later build
cases=(
  "Ninja||Building what changed…"
  "Unix Makefiles|the benchmarks|Building the benchmarks: what changed…"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r generator what later <<<"$entry"
  name="$generator${what:+, $what}"
  rm -rf "$work/build"
  build "$generator" "$what" || failed "$name: the first run failed: $(tail -n 20 "$work/out")"
  [ -x "$work/build/small" ] || failed "$name: the first run built nothing"
  grep -q '^Configuring the build' "$work/out" || failed "$name: the first run did not say it configures"
  grep -q "^Building${what:+ $what} (first run" "$work/out" ||
    failed "$name: the first run did not say it builds: $(head -n 5 "$work/out")"
  cache=$(stat -c %Y "$work/build/CMakeCache.txt")

  build "$generator" "$what" || failed "$name: the second run failed: $(tail -n 20 "$work/out")"
  [ ! -s "$work/out" ] || failed "$name: a run with nothing to do printed: $(head -n 5 "$work/out")"

  printf '#include "Ticker.h"\nint main() { Ticker t; return 1; }\n' >"$work/source/main.cpp"
  build "$generator" "$what" || failed "$name: the run after a change failed: $(tail -n 20 "$work/out")"
  [ "$(head -n 1 "$work/out")" = "$later" ] ||
    failed "$name: after a change the first line is \"$(head -n 1 "$work/out")\", not \"$later\""
  "$work/build/small"
  (($? == 1)) || failed "$name: the change was not built"

  build "$generator" "$what" || failed "$name: the last run failed"
  [ ! -s "$work/out" ] || failed "$name: a run after the rebuild printed: $(head -n 5 "$work/out")"
  [ "$(stat -c %Y "$work/build/CMakeCache.txt")" = "$cache" ] ||
    failed "$name: the folder was configured again"
  printf '#include "Ticker.h"\nint main() { Ticker t; return 0; }\n' >"$work/source/main.cpp"
  echo "done $name"
done
echo "$failures failed"
((failures == 0))
