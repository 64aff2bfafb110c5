# Precompiled headers: the Qt and standard headers nearly every file includes are parsed once per
# target instead of once per file, which takes a large share off a first build.
#
# On by default for clang builds only (see the top-level CMakeLists.txt), and off when ccache is
# the compiler launcher: ccache passes such files to the compiler uncached unless its sloppiness
# is loosened, and an incremental build gains little from them.
# A file still has to include what it uses: the ccache builds catch one that does not.

set(TOVAN_PCH_CORE
    <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QJsonArray> <QJsonDocument>
    <QJsonObject> <QList> <QObject> <QString> <QStringList> <QVariant>
    <algorithm> <atomic> <functional> <memory> <mutex> <optional> <string> <vector>)
set(TOVAN_PCH_WIDGETS
    <QCheckBox> <QComboBox> <QDialog> <QGridLayout> <QHBoxLayout> <QLabel> <QLineEdit>
    <QPainter> <QPointer> <QPushButton> <QTextEdit> <QTimer> <QVBoxLayout> <QWidget>)
set(TOVAN_PCH_TESTS <gtest/gtest.h> <QCoreApplication> <QTemporaryDir> <chrono> <thread>)

# tovan_precompile(<target> [WIDGETS] [TESTS]): the common headers for a target with enough
# files to be worth it (a header set costs about as much as two or three ordinary files).
function(tovan_precompile target)
    if(NOT TOVAN_PCH)
        return()
    endif()
    cmake_parse_arguments(P "WIDGETS;TESTS" "" "" ${ARGN})
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    list(LENGTH sources count)
    if(count LESS 4)
        return()
    endif()
    set(headers ${TOVAN_PCH_CORE})
    if(P_WIDGETS)
        list(APPEND headers ${TOVAN_PCH_WIDGETS})
    endif()
    if(P_TESTS)
        list(APPEND headers ${TOVAN_PCH_TESTS})
    endif()
    list(TRANSFORM headers PREPEND "$<$<COMPILE_LANGUAGE:CXX>:")
    list(TRANSFORM headers APPEND ">")
    target_precompile_headers(${target} PRIVATE ${headers})
endfunction()
