#!/usr/bin/env bash
# Proves the build's layer checks on a small CMake project with the project's folders, libraries
# and link graph, configured with the project's cmake/TovanLayers.cmake and judged by
# scripts/check-build-layers.py, both reading the project's cmake/layers.txt. The project as made
# passes; so do the allowed forms that look alike (a lower type named by a higher file, a template
# parameter, a comment or a text that shares a higher type's name, Qt Gui in webapi read by
# feed through webapi's header, Qt Widgets in gui). Then a table of planted forms of an upward or
# sideways dependency, each in a file of its own, must each be refused with a finding naming that
# file: every form the compiler takes of an include (a macro, a continued line, a comment inside
# the directive, %:include, relative paths, .hpp, .inl and .cc files, a lower header only a higher
# file includes, a header forced in by -include, a header in a library's precompiled headers, a
# gui header copied into the build folder and included from there), every declaration that names
# a higher type with its keyword, as the compiler reads it after preprocessing (a template's
# default argument, a macro's expansion where it is used, QT_FORWARD_DECLARE_CLASS, a class named
# only as a macro's argument, a name pasted from parts), Qt Widgets or Gui headers or classes below
# the layers that link them, a new top-level folder; the planted files are checked in one run (one
# configure step, one check), each finding asserted. A plain upward include is the control. Then
# links the configure step cannot read (a generator expression that computes the name) refused by
# the check as the build evaluated them; links from a lower library to a higher one, to one beside
# it, to a Qt module its layer may not use (plain or in a generator expression), and a library in a
# new folder, each refused by the configure step. Last, on built libraries, a gui function declared
# by hand in core (weak or not) and called is refused by its symbol, and so are a weak definition
# in core that gui's strong one replaces at link time and a core name bound to a gui function by a
# link option (--defsym, on the program or through a library's links); a core function gui calls
# is not, nor the same forms pointing down.
#   check-build-layers-test.sh PROJECT_FOLDER
# shellcheck disable=SC1003,SC2016  # CMake and C++ lines, written as they stand
set -uo pipefail
project=$(cd "${1:?project folder}" && pwd)
checker=$project/scripts/check-build-layers.py
work=$(mktemp -d "${TMPDIR:-/tmp}/tovan-layers-XXXXXX")
trap 'rm -rf "$work"' EXIT
tree=$work/tree
build=$work/build

# put FILE LINE...: writes the lines to the file below the tree.
put() {
    local file=$tree/$1
    shift
    mkdir -p "$(dirname "$file")"
    printf '%s\n' "$@" >"$file"
}
# add FILE LINE...: appends the lines.
add() {
    local file=$tree/$1
    shift
    printf '%s\n' "$@" >>"$file"
}

make_tree() {
    rm -rf "$tree"
    put CMakeLists.txt \
        'cmake_minimum_required(VERSION 3.25)' \
        'project(LayersFixture LANGUAGES CXX)' \
        'set(CMAKE_CXX_STANDARD 20)' \
        'set(CMAKE_EXPORT_COMPILE_COMMANDS ON)' \
        '# Batches as the real build makes them: gui areas share a unity file.' \
        'set(CMAKE_UNITY_BUILD ON)' \
        'set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)' \
        'find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets)' \
        "include($project/cmake/TovanLayers.cmake)" \
        'foreach(folder platform core winhttp webapi feed chat gui app)' \
        '    add_subdirectory(${folder})' \
        'endforeach()' \
        'tovan_check_layers()'
    local links=(
        'platform|PUBLIC Qt6::Core'
        'core|PUBLIC Qt6::Core PRIVATE tovan_platform'
        'winhttp|PUBLIC Qt6::Core PRIVATE tovan_core tovan_platform'
        'webapi|PUBLIC tovan_core tovan_platform Qt6::Core Qt6::Gui PRIVATE tovan_winhttp'
        'feed|PUBLIC tovan_webapi tovan_core tovan_platform Qt6::Core'
        'chat|PUBLIC tovan_core tovan_platform Qt6::Core'
        'gui|PUBLIC tovan_feed tovan_chat tovan_webapi tovan_core Qt6::Widgets Qt6::Gui Qt6::Core'
    )
    local entry folder
    for entry in "${links[@]}"; do
        folder=${entry%%|*}
        put "$folder/CMakeLists.txt" \
            'file(GLOB_RECURSE sources *.cpp *.cc)' \
            "add_library(tovan_$folder STATIC \${sources})" \
            "target_include_directories(tovan_$folder PUBLIC \${PROJECT_SOURCE_DIR})" \
            "target_link_libraries(tovan_$folder ${entry#*|})"
    done
    put app/CMakeLists.txt 'add_executable(tovan main.cpp)' 'target_link_libraries(tovan PRIVATE tovan_gui)'
    # One class per folder, each reading the one below it.
    put platform/Router.h '#pragma once' '#include <string>' 'class Router {};'
    put platform/Router.cpp '#include "platform/Router.h"'
    put core/Store.h '#pragma once' '#include "platform/Router.h"' 'class Store {};'
    put core/Store.cpp '#include "core/Store.h"'
    put winhttp/Http.h '#pragma once' '#include "core/Store.h"' 'class Http {};'
    put winhttp/Http.cpp '#include "winhttp/Http.h"'
    put webapi/Picture.h '#pragma once' '#include "core/Store.h"' 'struct Picture {};' \
        'template <class Request>' 'struct Dispatched : Request {};'
    put webapi/Picture.cpp '#include "webapi/Picture.h"' '#include "winhttp/Http.h"'
    put feed/Request.h '#pragma once' '#include "webapi/Picture.h"' 'class Request {};'
    put feed/Request.cpp '#include "feed/Request.h"'
    put chat/Session.h '#pragma once' '#include "core/Store.h"' 'class Session {};'
    put chat/Session.cpp '#include "chat/Session.h"'
    # gui/ by areas: its own files and widgets/, then board/, then account/, publish/, chat/,
    # then main/.
    put gui/Hooks.h '#pragma once' '#include <functional>' 'struct Hooks {};'
    put gui/Hooks.cpp '#include "gui/Hooks.h"' '#include "gui/widgets/Grid.h"'
    put gui/widgets/Grid.h '#pragma once' '#include "gui/Hooks.h"' 'class Grid {};'
    put gui/widgets/Grid.cpp '#include "gui/widgets/Grid.h"'
    put gui/board/BoardPage.h '#pragma once' '#include "gui/widgets/Grid.h"' '#include "chat/Session.h"' \
        '#include "winhttp/Http.h"' 'class Store;' 'struct BoardPage {};'
    put gui/board/BoardPage.cpp '#include "gui/board/BoardPage.h"' '#include "feed/Request.h"'
    put gui/account/Profile.h '#pragma once' '#include "gui/board/BoardPage.h"' 'class Profile {};'
    put gui/account/Profile.cpp '#include "gui/account/Profile.h"'
    put gui/publish/Upload.h '#pragma once' '#include "gui/Hooks.h"' 'class Upload {};'
    put gui/publish/Upload.cpp '#include "gui/publish/Upload.h"'
    put gui/chat/ChatWindow.h '#pragma once' 'class Grid;' 'class ChatWindow {};' 'class TfrmChat {};'
    put gui/chat/ChatWindow.cpp '#include "gui/chat/ChatWindow.h"'
    put gui/main/MainToolbar.h '#pragma once' 'class MainToolbar {};' 'enum class MainMode : int { Board };'
    put gui/main/TfrmClientMain.h '#pragma once' '#include "gui/main/MainToolbar.h"' \
        '#include "gui/account/Profile.h"' '#include "gui/publish/Upload.h"' \
        '#include "gui/chat/ChatWindow.h"' 'class TfrmClientMain {};'
    put gui/main/TfrmClientMain.cpp '#include "gui/main/TfrmClientMain.h"'
    put app/main.cpp '#include "gui/main/TfrmClientMain.h"' 'int main() { return 0; }'
}

failures=0
checks=0
failed() {
    echo "FAIL $*"
    failures=$((failures + 1))
}

# configure: configures the build of the tree; its output in $work/configure.log.
configure() {
    cmake -S "$tree" -B "$build" -G Ninja >"$work/configure.log" 2>&1
}

# check: runs the check over the build; its output in $out, its status in $rc.
check() {
    out=$(python3 "$checker" "$build" 2>&1)
    rc=$?
}

# passes NAME: the tree configures and passes the check.
passes() {
    checks=$((checks + 1))
    if ! configure; then
        failed "$1: the configure step failed: $(cat "$work/configure.log")"
        return
    fi
    check
    if [ $rc -ne 0 ]; then failed "$1: expected to pass, got rc=$rc: $out"; else echo "ok   $1"; fi
}

# want NAME PATTERN: a planted form and the finding (a grep pattern) that must refuse it.
names=()
patterns=()
want() {
    names+=("$1")
    patterns+=("$2")
}

# refused WHAT: each planted form has its finding in $out, which failed with exit 1.
refused() {
    local i
    for i in "${!names[@]}"; do
        checks=$((checks + 1))
        if [ "$rc" -ne 1 ] || ! grep -q -- "${patterns[$i]}" <<<"$out"; then
            failed "${names[$i]}: expected a finding matching ${patterns[$i]} from the $1, got rc=$rc: $out"
        else
            echo "ok   ${names[$i]}"
        fi
    done
    names=()
    patterns=()
}

# qt_where_linked: a picture in webapi, which links Qt Gui, read by feed through webapi's header;
# a widget in gui. (Qt headers take most of the check's time: only these cases have them.)
qt_where_linked() {
    put webapi/Picture.h '#pragma once' '#include <QImage>' '#include "core/Store.h"' \
        'struct Picture { QImage image; };'
    add gui/Hooks.cpp '#include <QWidget>'
}

make_tree
passes "the layered project"

make_tree
qt_where_linked
add gui/main/TfrmClientMain.h 'class Store;' 'class BoardPage;' 'struct Picture;'
add gui/account/Profile.h 'using Page = struct BoardPage;'
put webapi/Make.cpp '#include "webapi/Picture.h"' \
    'template <class Request, class... Args> void make(Args&&...);'
put feed/Text.cpp '// class TfrmClientMain; in a comment' 'const char* text = "class TfrmClientMain";'
put gui/board/Lower.cpp '#include "core/Store.h"' '#include "gui/Hooks.h"' '#include "webapi/Picture.h"'
put webapi/QtNames.cpp 'class QImage;' 'class QString;'
put gui/publish/Default.cpp 'template <class S = class Store, class... Rest>' 'struct Keeper {};'
add feed/CMakeLists.txt 'target_link_libraries(tovan_feed PRIVATE $<BUILD_INTERFACE:tovan_core> $<$<BOOL:ON>:Qt6::Core>)'
passes "lower types named from above, a template parameter, a lower default, a comment, a text, Qt where linked, lower links in generator expressions"

make_tree
put core/Plain.cpp '#include "core/Store.h"' '#include "platform/Router.h"'
passes "the control: a plain include of a lower layer"

# The table: each form in a file of its own.
make_tree
qt_where_linked
put core/Plain.cpp '#include "gui/main/TfrmClientMain.h"'
want "the control: a plain upward include" "core/Plain.cpp: core reads gui/main/TfrmClientMain.h"
put gui/board/Macro.cpp '#define UP "gui/main/TfrmClientMain.h"' '#include UP'
want "a macro include" "gui/board/Macro.cpp: gui/board reads gui/main/"
put gui/chat/Continued.cpp '#include \' '"gui/main/TfrmClientMain.h"'
want "a line continuation after #include" "gui/chat/Continued.cpp: gui/chat reads gui/main/"
put gui/account/Comment.cpp '# /* the main window */ include "gui/main/MainToolbar.h"'
want "a comment between # and include" "gui/account/Comment.cpp: gui/account reads gui/main/"
put gui/publish/Digraph.cpp '%:include "gui/main/MainToolbar.h"'
want "%:include" "gui/publish/Digraph.cpp: gui/publish reads gui/main/"
put core/Parent.cpp '#include "../gui/main/MainToolbar.h"'
want 'a relative path "../gui/main/"' "core/Parent.cpp: core reads gui/main/MainToolbar.h"
put feed/Here.cpp '#include "./gui/main/MainToolbar.h"'
want 'a relative path "./gui/main/"' "feed/Here.cpp: feed reads gui/main/MainToolbar.h"
put chat/Around.cpp '#include "core/../gui/main/MainToolbar.h"'
want 'a path "core/../gui/main/"' "chat/Around.cpp: chat reads gui/main/MainToolbar.h"
put gui/board/Extra.hpp '#pragma once' '#include "gui/main/MainToolbar.h"'
put gui/board/Hpp.cpp '#include "gui/board/Extra.hpp"'
want "a .hpp file" "gui/board/Hpp.cpp: gui/board reads gui/main/MainToolbar.h"
put gui/publish/Part.inl '#include "gui/main/MainToolbar.h"'
put gui/publish/Inl.h '#pragma once' '#include "gui/publish/Part.inl"'
put gui/publish/Inl.cpp '#include "gui/publish/Inl.h"'
want "an .inl file" "gui/publish/Inl.cpp: gui/publish reads gui/main/MainToolbar.h"
put gui/account/Card.cc '#include "gui/main/MainToolbar.h"'
want "a .cc file" "gui/account/Card.cc: gui/account reads gui/main/MainToolbar.h"
put core/Forward.hpp '#pragma once' '#include "gui/main/MainToolbar.h"'
put gui/main/Uses.cpp '#include "core/Forward.hpp"'
want "a lower header only a higher file includes" "core/Forward.hpp: core reads gui/main/"
put feed/Beside.cpp '#include "chat/Session.h"'
want "feed reads chat beside it" "feed/Beside.cpp: feed reads chat/Session.h"
put gui/publish/Beside.cpp '#include "gui/account/Profile.h"'
want "publishing reads an account area beside it" "gui/publish/Beside.cpp: gui/publish reads gui/account/"
put gui/widgets/Up.cpp '#include "gui/board/BoardPage.h"'
want "widgets read the board" "gui/widgets/Up.cpp: gui/widgets reads gui/board/"
# Declarations that name a higher type with its keyword.
put gui/board/Using.cpp 'using M = class TfrmClientMain;'
want "using M = class X" "gui/board/Using.cpp:1: gui/board names TfrmClientMain"
put core/Extern.cpp 'extern class TfrmClientMain* gMain;'
want "extern class X*" "core/Extern.cpp:1: core names TfrmClientMain"
put gui/chat/Friend.cpp 'class Peer {' '    friend class TfrmClientMain;' '};'
want "friend class X" "gui/chat/Friend.cpp:2: gui/chat names TfrmClientMain"
put gui/board/Parameter.cpp 'void place(class MainToolbar* bar);'
want "a parameter of class X*" "gui/board/Parameter.cpp:1: gui/board names MainToolbar"
put gui/account/TwoOnALine.cpp 'class Grid; class TfrmClientMain;'
want "two declarations on one line" "gui/account/TwoOnALine.cpp:1: gui/account names TfrmClientMain"
put gui/widgets/Owned.cpp '#include <memory>' 'std::unique_ptr<struct BoardPage> page;'
want "unique_ptr<struct X>" "gui/widgets/Owned.cpp:2: gui/widgets names BoardPage"
put webapi/Namespace.cpp 'namespace ui {' '    class TfrmClientMain;' '}'
want "an indented declaration in a namespace" "webapi/Namespace.cpp:2: webapi names TfrmClientMain"
put gui/board/Enum.cpp 'enum class MainMode : int;'
want "an opaque enum of the main window" "gui/board/Enum.cpp:1: gui/board names MainMode"
put gui/widgets/Default.cpp 'template <class T, class P = class BoardPage>' 'struct Holder {};'
want "a template's default argument" "gui/widgets/Default.cpp:1: gui/widgets names BoardPage"
put webapi/NestedDefault.cpp '#include <memory>' \
    'template <class T = std::unique_ptr<class TfrmClientMain>, int N = 2>' 'struct Owner {};'
want "a default argument of a template's template" "webapi/NestedDefault.cpp:2: webapi names TfrmClientMain"
put core/MacroDeclaration.cpp '#define FORWARD class \' '    TfrmClientMain;' 'FORWARD'
want "a declaration in a continued macro, where it is used" "core/MacroDeclaration.cpp:3: core names TfrmClientMain"
put chat/QtForward.cpp '#include <QtGlobal>' 'QT_FORWARD_DECLARE_CLASS(TfrmChat)'
want "QT_FORWARD_DECLARE_CLASS(TfrmChat)" "chat/QtForward.cpp:2: chat names TfrmChat"
put core/Declare.h '#pragma once' '#define DECLARE_CLASS(Type) class Type;'
put winhttp/MacroArgument.cpp '#include "core/Declare.h"' 'DECLARE_CLASS(TfrmClientMain)'
want "a class named only as a macro's argument" "winhttp/MacroArgument.cpp:2: winhttp names TfrmClientMain"
put feed/Pasted.cpp '#define PASTE(a, b) class a##b;' 'PASTE(TfrmClient, Main)'
want "a name pasted from parts" "feed/Pasted.cpp:2: feed names TfrmClientMain"
# Qt headers below the layers that link them.
put core/AllWidgets.cpp '#include <QtWidgets>'
want "<QtWidgets> in core" "core/AllWidgets.cpp: the compiler cannot read it.*QtWidgets"
put feed/Combo.cpp '#include <QComboBox>'
want "<QComboBox> in feed" "feed/Combo.cpp: the compiler cannot read it.*QComboBox"
put chat/Combo.cpp '#include <QtWidgets/QComboBox>'
want "<QtWidgets/QComboBox> in chat" "chat/Combo.cpp: chat includes .*QtWidgets/QComboBox, of Qt Widgets"
put feed/Image.cpp '#include "feed/Request.h"' '#include <QImage>'
want "Qt Gui in feed, which reaches it through webapi's link" "feed/Image.cpp: feed includes .*QImage, of Qt Gui"
put core/QtWidgetName.cpp '#include <QString>' 'void fill(class QComboBox* box, const QString& text);'
want "a Qt Widgets class declared in core" "core/QtWidgetName.cpp:2: core names QComboBox, of Qt Widgets"
# A header forced in by the compile options.
add chat/CMakeLists.txt 'target_compile_options(tovan_chat PRIVATE -include ${PROJECT_SOURCE_DIR}/gui/main/MainToolbar.h)'
want "-include in a library's compile options" "chat/Session.cpp: chat reads gui/main/MainToolbar.h"
# CMake's precompiled header of a library.
add core/CMakeLists.txt 'target_precompile_headers(tovan_core PRIVATE ${PROJECT_SOURCE_DIR}/gui/board/BoardPage.h)'
want "a gui header in core's precompiled headers" "core/Store.cpp: core reads gui/board/BoardPage.h"
# A self-contained gui header copied into the build folder and included from there.
add platform/CMakeLists.txt \
    'configure_file(${PROJECT_SOURCE_DIR}/gui/main/MainToolbar.h ${CMAKE_BINARY_DIR}/copied/MainToolbar.h COPYONLY)' \
    'target_include_directories(tovan_platform PRIVATE ${CMAKE_BINARY_DIR}/copied)'
put platform/Copied.cpp '#include "MainToolbar.h"' 'MainToolbar* bar = nullptr;'
want "a gui header copied into the build folder" \
    "platform/Copied.cpp: platform reads .*/copied/MainToolbar.h, a copy of gui/main/MainToolbar.h, of gui/main"
# A new top-level folder.
put extra/Extra.h '#pragma once' 'class Extra {};'
put core/ReadsExtra.cpp '#include "extra/Extra.h"'
want "a header in a new top-level folder" "core/ReadsExtra.cpp: core reads extra/Extra.h, in a folder without a layer"
put extra/Extra.cpp 'int extra() { return 1; }'
add core/CMakeLists.txt 'target_sources(tovan_core PRIVATE ${PROJECT_SOURCE_DIR}/extra/Extra.cpp)'
want "a file of a new top-level folder in a library" "extra/Extra.cpp: compiled, in a folder without a layer"
add feed/CMakeLists.txt 'target_sources(tovan_feed PRIVATE ${PROJECT_SOURCE_DIR}/gui/main/TfrmClientMain.cpp)'
want "a gui file compiled into feed" "gui/main/TfrmClientMain.cpp: gui/main compiled into a library of feed/"
if configure; then check; else rc=configure out=$(cat "$work/configure.log"); fi
refused check

# Links the configure step sees only as generator expressions of its own, refused by the check as
# the generate step evaluated them.
make_tree
add core/CMakeLists.txt 'target_link_libraries(tovan_core PRIVATE $<LOWER_CASE:TOVAN_GUI>)'
want "a link named by \$<LOWER_CASE:…>" "tovan_core (core) links tovan_gui (gui) in the generated build"
add winhttp/CMakeLists.txt 'target_link_libraries(tovan_winhttp PRIVATE tovan_fe$<1:ed>)'
want "a link pasted from parts" "tovan_winhttp (winhttp) links tovan_feed (feed) in the generated build"
add platform/CMakeLists.txt 'target_link_libraries(tovan_platform PRIVATE Qt6::Widget$<1:s>)'
want "a Qt module pasted from parts" "tovan_platform (platform) links Qt Widgets in the generated build"
if configure; then check; else rc=configure out=$(cat "$work/configure.log"); fi
refused check

# Links, each refused by the configure step.
make_tree
add core/CMakeLists.txt 'target_link_libraries(tovan_core PRIVATE tovan_gui)'
want "core links gui" "tovan_core (core) links tovan_gui (gui), a layer it may not use"
add feed/CMakeLists.txt 'target_link_libraries(tovan_feed PUBLIC tovan_chat)'
want "feed links chat beside it" "tovan_feed (feed) links tovan_chat (chat), a layer it may not use"
add webapi/CMakeLists.txt 'target_link_libraries(tovan_webapi PRIVATE Qt6::Widgets)'
want "webapi links Qt Widgets" "tovan_webapi (webapi) links Qt Widgets, a module its layer may not use"
add chat/CMakeLists.txt 'target_link_libraries(tovan_chat PRIVATE Qt6::Gui)'
want "chat links Qt Gui" "tovan_chat (chat) links Qt Gui, a module its layer may not use"
add winhttp/CMakeLists.txt 'target_link_libraries(tovan_winhttp PRIVATE $<$<BOOL:ON>:tovan_feed>)'
want "a link under a condition" "tovan_winhttp (winhttp) links tovan_feed (feed), a layer it may not use"
add platform/CMakeLists.txt 'target_link_libraries(tovan_platform PUBLIC $<BUILD_INTERFACE:Qt6::Widgets>)'
want "a link for the build's interface" "tovan_platform (platform) links Qt Widgets, a module its layer may not use"
put extra/CMakeLists.txt 'add_library(tovan_extra STATIC Extra.cpp)' \
    'target_include_directories(tovan_extra PUBLIC ${PROJECT_SOURCE_DIR})'
put extra/Extra.cpp 'int extra() { return 1; }'
sed -i 's/gui app)/gui app extra)/' "$tree/CMakeLists.txt"
want "a library in a new top-level folder" 'tovan_extra is defined in "extra", a folder without a layer'
configure
rc=$?
[ $rc -ne 0 ] && rc=1
out=$(cat "$work/configure.log")
refused "configure step"

# Symbols, from the built libraries: a gui function declared by hand in core (plainly or weak) and
# called is refused, and so are a weak definition in core that gui's strong one replaces and a
# core name a link option binds to a gui function (--defsym); a core function gui calls is not,
# nor an inline function both emit, a weak gui definition core's replaces, or a gui name bound to
# a core function.
make_tree
put gui/main/Show.cpp 'void showMainWindow(int times) { (void)times; }'
put core/Calls.cpp 'void showMainWindow(int times);' 'int callUp() { showMainWindow(2); return 1; }'
put core/Count.cpp '#include "core/Twice.h"' 'int storeCount() { return twice(3); }'
put gui/board/Counts.cpp '#include "core/Twice.h"' 'int storeCount();' 'int shown() { return twice(storeCount()); }'
# An inline function of core, emitted weakly by both: no replacement.
put core/Twice.h '#pragma once' 'inline int twice(int value) { return 2 * value; }'
# A weak definition in gui and a link option that binds a gui name to a core function: down.
put gui/main/Fallback.cpp '__attribute__((weak)) void drawRow() {}' 'void rowUp() { drawRow(); }'
put core/DrawRow.cpp 'void drawRow() {}'
put gui/main/Storing.cpp 'extern "C" void gui_store();' 'void storeUp() { gui_store(); }'
put core/Store.cpp '#include "core/Store.h"' 'extern "C" void core_store() {}'
add app/CMakeLists.txt 'target_link_options(tovan PRIVATE "LINKER:--defsym=gui_store=core_store")'
put gui/main/Raise.cpp 'void raiseMainWindow() {}'
put core/Weak.cpp '__attribute__((weak)) void raiseMainWindow();' 'void raiseUp() { raiseMainWindow(); }'
want "a gui function declared in core and called" \
    "tovan_core (core) uses showMainWindow(int), defined only in tovan_gui (gui)"
want "a gui function declared weak in core and called" \
    "tovan_core (core) uses raiseMainWindow(), defined only in tovan_gui (gui)"
# A weak definition in core that gui's strong one replaces at link time.
put core/Fallback.cpp '__attribute__((weak)) void showBoard(int rows) { (void)rows; }' \
    'void boardUp() { showBoard(1); }'
put gui/board/ShowBoard.cpp 'void showBoard(int rows) { (void)rows; }'
want "a weak definition in core that gui's replaces" \
    "tovan_core (core) defines showBoard(int) weakly, and tovan_gui (gui) strongly"
# Core names bound to gui's functions by link options (--defsym): on the program's link, and
# through a library's interface, as written with -Wl.
put core/Bound.cpp 'extern "C" void core_refresh();' 'extern "C" void core_notice();' \
    'void refreshUp() { core_refresh(); core_notice(); }'
put gui/main/Refresh.cpp 'extern "C" void gui_refresh() {}' 'extern "C" void gui_notice() {}'
add app/CMakeLists.txt 'target_link_options(tovan PRIVATE "LINKER:--defsym=core_refresh=gui_refresh")'
add chat/CMakeLists.txt 'target_link_libraries(tovan_chat INTERFACE "-Wl,--defsym,core_notice=gui_notice")'
want "a core name bound to a gui function by a link option" \
    "tovan_core (core) uses core_refresh, which the link of tovan binds (--defsym) to gui_refresh, defined only in tovan_gui (gui)"
want "a core name bound to a gui function through a library's links" \
    "tovan_core (core) uses core_notice, which the link of tovan binds (--defsym) to gui_notice, defined only in tovan_gui (gui)"
if configure && cmake --build "$build" -j "${TOVAN_JOBS:-$(nproc)}" --target tovan_platform tovan_core tovan_winhttp tovan_webapi \
    tovan_feed tovan_chat tovan_gui >"$work/build.log" 2>&1; then
    check
    ! grep -qE 'storeCount|twice|drawRow|gui_store' <<<"$out" ||
        failed "a core function gui calls, inline, replaced weakly or bound: refused: $out"
else
    rc=build out=$(cat "$work/configure.log" "$work/build.log")
fi
refused "check of the built libraries"

echo "$((checks - failures)) passed, $failures failed"
[ $failures -eq 0 ]
