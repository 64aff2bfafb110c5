// The main of every test program: Qt runs offscreen, and the per-user folders (data, cache,
// config, runtime) point into a private temporary folder, so a test never touches the real
// member's files.
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <optional>
#include <string_view>

#include <gtest/gtest.h>

namespace {
QString g_root;

// The variable through which a test program hands its folder to its death tests' children.
constexpr char kRootVariable[] = "TOVAN_TEST_ROOT";

// Whether this process is the child GoogleTest starts again for a death test ("threadsafe"
// style): it ends with _exit or a crash, so it could never remove a folder of its own.
bool isDeathTestChild(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]).starts_with("--gtest_internal_run_death_test"))
            return true;
    }
    return false;
}
}  // namespace

QString TestSupport::tempRoot() {
    return g_root;
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // A death test's child works in its parent's folder (the per-user folders inherited with
    // the environment), which the parent removes when it ends.
    std::optional<QTemporaryDir> root;
    if (isDeathTestChild(argc, argv) && !qEnvironmentVariableIsEmpty(kRootVariable)) {
        g_root = qEnvironmentVariable(kRootVariable);
    } else {
        root.emplace(QDir::tempPath() + "/tovan-test-XXXXXX");
        if (!root->isValid())
            return 2;
        g_root = root->path();
        qputenv(kRootVariable, g_root.toUtf8());
        for (const char* name :
             {"XDG_RUNTIME_DIR", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
            const QString dir = g_root + "/" + QString::fromLatin1(name).toLower();
            QDir().mkpath(dir);
            QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            qputenv(name, dir.toUtf8());
        }
    }

    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
