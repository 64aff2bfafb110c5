#!/usr/bin/env bash
# Checks that dependencies point down the layers:
#   platform <- core <- winhttp <- webapi <- feed, chat <- gui <- app
# A file may include (or forward-declare a class of) its own folder and the folders below it,
# never a folder above it; Qt Widgets headers appear only in gui/ and app/.
# Usage: check-layers.sh [project-folder]   (exit 1 and one line per finding when it fails)
set -euo pipefail
top=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$top"

# The rank of each layer; feed and chat sit side by side and may not name each other.
declare -A rank=([platform]=0 [core]=1 [winhttp]=2 [webapi]=3 [feed]=4 [chat]=4 [gui]=5 [app]=6)
layers=(platform core winhttp webapi feed chat gui app)

allowed() {  # allowed FROM TO
    local from=$1 to=$2
    [ "$from" = "$to" ] && return 0
    if [ "$from" = feed ] || [ "$from" = chat ]; then
        [ "$to" = feed ] || [ "$to" = chat ] && return 1
    fi
    ((rank[$to] < rank[$from]))
}

# Every class or struct each layer's headers define, for the forward-declaration check.
declare -A owner=()
for layer in "${layers[@]}"; do
    [ -d "$layer" ] || continue
    while IFS= read -r name; do
        owner[$name]=$layer
    done < <(grep -rhE '^(class|struct) [A-Za-z_][A-Za-z0-9_]*( final)? *([:{]|$)' --include='*.h' "$layer" 2>/dev/null |
        sed -E 's/^(class|struct) ([A-Za-z_][A-Za-z0-9_]*).*/\2/' | sort -u)
done

status=0
report() {
    echo "$1"
    status=1
}

widgets='^#include <(QtWidgets/|QWidget|QDialog|QMainWindow|QApplication|QMessageBox|QLabel|QPushButton|QLineEdit|QTextEdit|QAbstractScrollArea|QMenu|QToolBar|QStyle)'
for layer in "${layers[@]}"; do
    [ -d "$layer" ] || continue
    # One grep per kind of finding over the whole layer: "file:line:text" lines.
    while IFS= read -r hit; do
        [[ $hit =~ ^([^:]+):([0-9]+):#include\ \"([a-z]+)/ ]] || continue
        target=${BASH_REMATCH[3]}
        [ -n "${rank[$target]+x}" ] || continue
        allowed "$layer" "$target" ||
            report "${BASH_REMATCH[1]}:${BASH_REMATCH[2]}: $layer includes from $target, a layer it may not use"
    done < <(grep -rnE --include='*.h' --include='*.cpp' '^#include "[a-z]+/' "$layer" || true)

    while IFS= read -r hit; do
        [[ $hit =~ ^([^:]+):([0-9]+):(class|struct)\ ([A-Za-z_][A-Za-z0-9_]*)\; ]] || continue
        name=${BASH_REMATCH[4]}
        target=${owner[$name]:-}
        [ -n "$target" ] || continue
        allowed "$layer" "$target" ||
            report "${BASH_REMATCH[1]}:${BASH_REMATCH[2]}: $layer declares $name of $target, a layer it may not use"
    done < <(grep -rnE --include='*.h' --include='*.cpp' '^(class|struct) [A-Za-z_][A-Za-z0-9_]*;' "$layer" || true)

    case $layer in
        gui | app) ;;
        *)
            while IFS= read -r hit; do
                [[ $hit =~ ^([^:]+):([0-9]+): ]] || continue
                report "${BASH_REMATCH[1]}:${BASH_REMATCH[2]}: Qt Widgets used outside gui/ and app/"
            done < <(grep -rnE --include='*.h' --include='*.cpp' "$widgets" "$layer" || true)
            ;;
    esac
done

if ((status == 0)); then
    echo "layers: every include and declaration points down"
fi
exit $status
