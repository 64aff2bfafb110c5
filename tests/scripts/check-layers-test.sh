#!/usr/bin/env bash
# Proves the layer check: a small tree that follows the layers passes; each planted fault (an
# upward include, an upward forward declaration, feed naming chat, a widget header in an engine)
# makes it fail and names the file.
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
}

failures=0
expect() {  # expect pass|fail NAME FILE-PATTERN
    local want=$1 name=$2 pattern=${3:-}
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

echo "$((6 - failures)) passed, $failures failed"
[ $failures -eq 0 ]
