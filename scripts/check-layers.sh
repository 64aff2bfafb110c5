#!/usr/bin/env bash
# Checks that dependencies point down the layers:
#   platform <- core <- winhttp <- webapi <- feed, chat <- gui <- app
# and inside gui/:
#   gui's own files and gui/widgets <- gui/board <- gui/account, gui/publish, gui/chat <- gui/main
# The quick pass, before a build: a file may include (or forward-declare a class of) its own folder
# and the folders below it, never a folder above it nor one beside it; Qt Widgets headers appear
# only in gui/ and app/. It reads the source text as the preprocessor does (never a comment, a
# text or a group skipped by #if 0), so it sees the usual forms of an include.
# With --build, the build's own check follows (scripts/check-build-layers.py over a configured
# build folder, against cmake/layers.txt): what the compiler reads for each file, in any form,
# every type a file names with its keyword after preprocessing, the links as the build evaluated
# them and the symbols of the built libraries.
# Usage: check-layers.sh [--build BUILD-FOLDER] [project-folder]
#   (exit 1 and one line per finding when it fails)
set -euo pipefail
source "$(dirname "$0")/options-lib.sh"
build=
folders=()
while (($#)); do
    case $1 in
        -h | --help) script_usage "$0"; exit 0 ;;
        --build) need_value check-layers.sh "$@"; build=$2; shift 2 ;;
        -*) unknown_option check-layers.sh "$1" ;;
        *) folders+=("$1"); shift ;;
    esac
done
((${#folders[@]} <= 1)) || { echo "check-layers.sh: one project folder at most (see --help)" >&2; exit 2; }
top=${folders[0]:-$(cd "$(dirname "$0")/.." && pwd)}
[ -d "$top" ] || { echo "check-layers.sh: no folder $top" >&2; exit 2; }
if [ -n "$build" ] && [ ! -f "$build/compile_commands.json" ]; then
    echo "check-layers.sh: $build is no configured build folder (see --help)" >&2
    exit 2
fi
[ -z "$build" ] || build=$(cd "$build" && pwd)
build_check=$(cd "$(dirname "$0")" && pwd)/check-build-layers.py
cd "$top"

# The ranks and groups of cmake/layers.txt: a unit may use its own group and lower ranks; units
# of one rank in different groups sit side by side and may not name each other. Inside gui/,
# each area by its folder ("root" for the files directly in gui/).
table=$(dirname "$build_check")/../cmake/layers.txt
[ -f "$table" ] || { echo "check-layers.sh: no layer table $table" >&2; exit 2; }
declare -A rank=() group=() guiRank=() guiGroup=()
layers=()
while read -r unit unitRank unitGroup _; do
    [[ -z $unit || $unit == \#* ]] && continue
    if [[ $unit == gui/* ]]; then
        area=${unit#gui/}
        area=${area:-root}
        guiRank[$area]=$unitRank
        guiGroup[$area]=$unitGroup
    else
        rank[$unit]=$unitRank
        group[$unit]=$unitGroup
        ((unitRank < 9)) && layers+=("$unit")  # the folders above every layer are not scanned
    fi
done <"$table"

allowed() {  # allowed FROM TO
    local from=$1 to=$2
    [ "${group[$from]}" = "${group[$to]}" ] && return 0
    ((rank[$to] < rank[$from]))
}

guiArea() {  # guiArea PATH-BELOW-gui/: sets area to its area's name, "?" for a folder without a rank
    area=root
    [[ $1 == */* ]] && area=${1%%/*}
    [ -n "${guiRank[$area]+x}" ] || area="?"
}

guiAllowed() {  # guiAllowed FROM TO
    local from=$1 to=$2
    [ "$from" = "?" ] || [ "$to" = "?" ] && return 0  # reported once as a folder without a rank
    [ "${guiGroup[$from]}" = "${guiGroup[$to]}" ] && return 0
    ((guiRank[$to] < guiRank[$from]))
}

guiName() {  # how a finding names an area
    if [ "$1" = root ]; then echo "gui"; else echo "gui/$1"; fi
}

status=0
report() {
    echo "$1"
    status=1
}

dirs=()
for layer in "${layers[@]}"; do
    [ -d "$layer" ] && dirs+=("$layer")
done
if ((${#dirs[@]} == 0)); then
    echo "layers: no layer folders under $top"
    exit 0
fi

if [ -d gui ]; then
    for folder in gui/*/; do
        [ -d "$folder" ] || continue
        name=${folder#gui/}
        name=${name%/}
        [ -n "${guiRank[$name]+x}" ] || report "$folder: a gui folder without a rank in this check"
    done
fi

# The sources as the preprocessor reads them (scripts/source_lines.py), a line each as
# FILE:LINE:TEXT: an include in a comment, a text or a group skipped by #if 0 is not judged.
lines=$(mktemp "${TMPDIR:-/tmp}/tovan-layer-lines-XXXXXX")
trap 'rm -f "$lines"' EXIT
for layer in "${dirs[@]}"; do
    find "$layer" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z
done | xargs -0 -r python3 "$(dirname "$build_check")/source_lines.py" >"$lines"
# sourceGrep PATTERN [SUFFIX]: the lines whose text matches PATTERN (an extended expression
# anchored at the start of the text), of files ending in SUFFIX (.h or .cpp; both by default).
sourceGrep() {
    grep -E "^[^:]+${2:-}:[0-9]+:${1#^}" "$lines" || true
}

# Every class or struct the headers define, by layer (and by area inside gui/), for the
# forward-declaration check. One grep over all layers, in their order: a name defined in two
# layers belongs to the higher.
declare -A owner=() guiOwner=()
definition='^(([a-z]+)/([^:]*)):[0-9]+:(class|struct) ([A-Za-z_][A-Za-z0-9_]*)'
while IFS= read -r hit; do
    [[ $hit =~ $definition ]] || continue
    name=${BASH_REMATCH[5]}
    owner[$name]=${BASH_REMATCH[2]}
    if [ "${BASH_REMATCH[2]}" = gui ]; then
        guiArea "${BASH_REMATCH[3]}"
        guiOwner[$name]=$area
    fi
done < <(sourceGrep '^(class|struct) [A-Za-z_][A-Za-z0-9_]*( final)? *([:{]|$)' '\.h')

# checkPair FILE LINE WHAT TARGET-LAYER TARGET-AREA: one include or declaration.
checkPair() {
    local file=$1 line=$2 what=$3 layer=${1%%/*} target=$4 targetArea=$5
    [ -n "${rank[$target]+x}" ] || return 0
    if ! allowed "$layer" "$target"; then
        report "$file:$line: $layer $what $target, a layer it may not use"
        return 0
    fi
    [ "$layer" = gui ] && [ "$target" = gui ] && [ -n "$targetArea" ] || return 0
    guiArea "${file#gui/}"
    local from=$area
    guiAllowed "$from" "$targetArea" ||
        report "$file:$line: $(guiName "$from") $what $(guiName "$targetArea"), an area it may not use"
}

# Every form the preprocessor takes: indented, spaces after the "#", quotes or angle brackets.
include='^([^:]+):([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([a-z]+)/([^">]*)[">]'
while IFS= read -r hit; do
    [[ $hit =~ $include ]] || continue
    targetArea=
    if [ "${BASH_REMATCH[3]}" = gui ]; then
        guiArea "${BASH_REMATCH[4]}"
        targetArea=$area
    fi
    checkPair "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}" "includes from" "${BASH_REMATCH[3]}" "$targetArea"
done < <(sourceGrep '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"][a-z]+/')

# Indented too: a forward declaration inside a namespace, and Qt's macro for one.
declaration='^([^:]+):([0-9]+):[[:space:]]*(class[[:space:]]+|struct[[:space:]]+|QT_FORWARD_DECLARE_(CLASS|STRUCT)[[:space:]]*\([[:space:]]*)([A-Za-z_][A-Za-z0-9_]*)[[:space:]]*[;)]'
while IFS= read -r hit; do
    [[ $hit =~ $declaration ]] || continue
    name=${BASH_REMATCH[5]}
    target=${owner[$name]:-}
    [ -n "$target" ] || continue
    checkPair "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}" "declares $name of" "$target" "${guiOwner[$name]:-}"
done < <(sourceGrep '^[[:space:]]*((class|struct)[[:space:]]+|QT_FORWARD_DECLARE_(CLASS|STRUCT)[[:space:]]*\()[[:space:]]*[A-Za-z_][A-Za-z0-9_]*[[:space:]]*[;)]')

engines=()
for layer in "${dirs[@]}"; do
    case $layer in
        gui | app) ;;
        *) engines+=("$layer") ;;
    esac
done
widgets='^[[:space:]]*#[[:space:]]*include[[:space:]]*<(QtWidgets/|QWidget|QDialog|QMainWindow|QApplication|QMessageBox|QLabel|QPushButton|QLineEdit|QTextEdit|QAbstractScrollArea|QMenu|QToolBar|QStyle)'
if ((${#engines[@]})); then
    engineFiles=$(IFS='|'; echo "${engines[*]}")
    while IFS= read -r hit; do
        [[ $hit =~ ^([^:]+):([0-9]+): ]] || continue
        report "${BASH_REMATCH[1]}:${BASH_REMATCH[2]}: Qt Widgets used outside gui/ and app/"
    done < <(sourceGrep "$widgets" | grep -E "^($engineFiles)/" || true)
fi

if ((status == 0)); then
    echo "layers: every include and declaration points down"
fi
if [ -n "$build" ]; then
    python3 "$build_check" "$build" || status=1
fi
exit $status
