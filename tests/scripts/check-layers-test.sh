#!/usr/bin/env bash
# Proves the layer check: a small tree that follows the layers passes; each planted fault (an
# upward include, an upward forward declaration, feed naming chat, a widget header in an engine,
# and inside gui/ an area reaching the main window, two areas side by side naming each other,
# a folder the check does not know, and each form the compiler also takes: an indented include,
# one in angle brackets, one with a space after the "#", an indented declaration in a namespace,
# QT_FORWARD_DECLARE_CLASS)
# makes it fail and names the file; only what the preprocessor reads is judged (not a group #if 0
# or the #else after a taken #elif 1 skips, a raw string, whatever its delimiter, or a comment).
set -uo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make_tree() {
    rm -rf "$work/tree"
    mkdir -p "$work/tree"/{platform,core,webapi,feed,chat,gui}
    printf '#pragma once\nclass Router {};\n' >"$work/tree/platform/Router.h"
    printf '#pragma once\n#include "platform/Router.h"\nclass Store {};\n' >"$work/tree/core/Store.h"
    printf '#pragma once\n#include "core/Store.h"\nstruct Row {};\n' >"$work/tree/webapi/Row.h"
    printf '#pragma once\n#include "webapi/Row.h"\nclass Feed {};\n' >"$work/tree/feed/Feed.h"
    printf '#pragma once\n#include "core/Store.h"\nclass Chat {};\n' >"$work/tree/chat/Chat.h"
    printf '#include <QWidget>\n#include "feed/Feed.h"\n#include "chat/Chat.h"\n' >"$work/tree/gui/Window.cpp"
    # gui/ by areas: its own files and widgets/, then board/, then account/, publish/, chat/, then main/.
    mkdir -p "$work/tree/gui"/{widgets,board,account,publish,chat,main}
    printf '#pragma once\nstruct Hooks {};\n' >"$work/tree/gui/Hooks.h"
    printf '#pragma once\n#include "gui/Hooks.h"\nclass Grid {};\n' >"$work/tree/gui/widgets/Grid.h"
    printf '#include "gui/widgets/Grid.h"\n' >"$work/tree/gui/Hooks.cpp"
    printf '#pragma once\n#include "gui/widgets/Grid.h"\nclass Board {};\n' >"$work/tree/gui/board/Board.h"
    printf '#pragma once\n#include "gui/board/Board.h"\nclass Profile {};\n' >"$work/tree/gui/account/Profile.h"
    printf '#pragma once\n#include "gui/Hooks.h"\nclass Upload {};\n' >"$work/tree/gui/publish/Upload.h"
    printf '#pragma once\nclass Grid;\nclass ChatWindow {};\n' >"$work/tree/gui/chat/ChatWindow.h"
    printf '#pragma once\n#include "gui/account/Profile.h"\n#include "gui/publish/Upload.h"\nclass ChatWindow;\nclass MainWindow {};\n' \
        >"$work/tree/gui/main/MainWindow.h"
    printf '#pragma once\n#include "gui/main/MainWindow.h"\nclass TfrmClientMain {};\n' >"$work/tree/gui/main/StartUp.h"
}

failures=0
checks=0
expect() {  # expect pass|fail NAME FILE-PATTERN
    local want=$1 name=$2 pattern=${3:-}
    checks=$((checks + 1))
    out=$(bash "$script" "$work/tree" 2>&1)
    rc=$?
    if [ "$want" = pass ] && [ $rc -ne 0 ]; then
        echo "FAIL $name: expected to pass, got: $out"
        failures=$((failures + 1))
    elif [ "$want" = fail ] && { [ $rc -eq 0 ] || ! grep -q "$pattern" <<<"$out"; }; then
        echo "FAIL $name: expected a finding in $pattern, got rc=$rc: $out"
        failures=$((failures + 1))
    else
        echo "ok   $name"
    fi
}

make_tree
expect pass "layered tree"

make_tree
printf '#include "feed/Feed.h"\n' >>"$work/tree/core/Store.h"
expect fail "core includes feed" "core/Store.h:4"

make_tree
printf 'class Feed;\n' >>"$work/tree/webapi/Row.h"
expect fail "webapi declares a feed class" "webapi/Row.h:4"

make_tree
printf '#include "chat/Chat.h"\n' >>"$work/tree/feed/Feed.h"
expect fail "feed includes chat" "feed/Feed.h:4"

make_tree
printf '#include <QDialog>\n' >>"$work/tree/chat/Chat.h"
expect fail "widgets in chat" "chat/Chat.h:4"

make_tree
printf 'class Router;\nclass Row;\n' >"$work/tree/feed/Forward.h"
expect pass "declarations of lower classes"

make_tree
printf '#include "gui/main/MainWindow.h"\n' >>"$work/tree/gui/publish/Upload.h"
expect fail "publishing includes the main window" "gui/publish/Upload.h:4"

make_tree
printf 'class MainWindow;\n' >>"$work/tree/gui/account/Profile.h"
expect fail "an account window declares the main window" "gui/account/Profile.h:4"

make_tree
printf '#include "gui/publish/Upload.h"\n' >>"$work/tree/gui/chat/ChatWindow.h"
expect fail "chat includes publishing" "gui/chat/ChatWindow.h:4"

make_tree
printf 'class Profile;\n' >>"$work/tree/gui/publish/Upload.h"
expect fail "publishing declares an account class" "gui/publish/Upload.h:4"

make_tree
printf '#include "gui/board/Board.h"\n' >>"$work/tree/gui/widgets/Grid.h"
expect fail "widgets include the board" "gui/widgets/Grid.h:4"

make_tree
mkdir -p "$work/tree/gui/extra"
printf '#include "gui/Hooks.h"\n' >"$work/tree/gui/extra/Extra.cpp"
expect fail "a gui folder without a rank" "gui/extra/"

# Every form the compiler takes of an include or a forward declaration of the main window's area.
make_tree
printf '  #include "gui/main/StartUp.h"\n' >>"$work/tree/gui/chat/ChatWindow.h"
expect fail "an indented include" "gui/chat/ChatWindow.h:4"

make_tree
printf '#include <gui/main/StartUp.h>\n' >>"$work/tree/gui/publish/Upload.h"
expect fail "an include in angle brackets" "gui/publish/Upload.h:4"

make_tree
printf '# include "gui/main/StartUp.h"\n' >>"$work/tree/gui/account/Profile.h"
expect fail "a space after the #" "gui/account/Profile.h:4"

make_tree
printf 'namespace ui {\n    class TfrmClientMain;\n}\n' >>"$work/tree/gui/board/Board.h"
expect fail "an indented declaration in a namespace" "gui/board/Board.h:5"

make_tree
printf 'QT_FORWARD_DECLARE_CLASS(TfrmClientMain)\n' >>"$work/tree/core/Store.h"
expect fail "QT_FORWARD_DECLARE_CLASS of the main window" "core/Store.h:4"

# Only what the preprocessor reads is judged: an upward include or declaration in a group #if 0
# skips, in a raw string or a comment passes; the branch read after #if 0, and both branches of a
# condition on a macro, are judged.
make_tree
printf '#if 0\n#include "feed/Feed.h"\nclass Feed;\n#endif\n' >>"$work/tree/core/Store.h"
printf 'const char* text = R"(\n#include "gui/main/StartUp.h"\nclass TfrmClientMain;\n)";\n' \
    >>"$work/tree/gui/board/Board.h"
printf '/*\n#include "chat/Chat.h"\n*/\n#if 1\n#elif 0\n#include "chat/Chat.h"\n#endif\n' >>"$work/tree/feed/Feed.h"
expect pass "upward includes in #if 0, a raw string, a comment"

# The #else after a taken #elif 1 is skipped; a raw string ends only at ")" with its own
# delimiter, so a ')"' inside it ends nothing.
make_tree
printf '#if 0\n#elif 1\n#else\n#include "feed/Feed.h"\nclass Feed;\n#endif\n' >>"$work/tree/core/Store.h"
printf 'const char* text = R"rows(\n)"\n#include "gui/main/StartUp.h"\nclass TfrmClientMain;\n)rows";\n' \
    >>"$work/tree/gui/board/Board.h"
expect pass "the #else after a taken #elif 1, a ')\"' inside a raw string with a delimiter"

make_tree
printf 'const char* text = R"rows()")rows";\n#include "feed/Feed.h"\n' >>"$work/tree/core/Store.h"
expect fail "an include after a raw string with a delimiter" "core/Store.h:5"

make_tree
printf '#if 0\n#include "webapi/Row.h"\n#else\n#include "feed/Feed.h"\n#endif\n' >>"$work/tree/core/Store.h"
expect fail "the branch read after #if 0" "core/Store.h:7"

make_tree
printf '#ifdef WITH_MAIN\n#else\nclass TfrmClientMain;\n#endif\n' >>"$work/tree/gui/chat/ChatWindow.h"
expect fail "a branch of a condition on a macro" "gui/chat/ChatWindow.h:6"

echo "$((checks - failures)) passed, $failures failed"
[ $failures -eq 0 ]
