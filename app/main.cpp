// tovan: the freight-board client.
#include "app/CommandLine.h"
#include "gui/main/StartUp.h"
#include "platform/UserFolders.h"

#include <QLoggingCategory>

#include <cstdio>

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine::Outcome outcome = CommandLine::check(arguments);
    if (!outcome.run) {
        std::fputs(outcome.output.toLocal8Bit().constData(), stdout);
        std::fputs(outcome.error.toLocal8Bit().constData(), stderr);
        return outcome.exitCode;
    }
    // The developers' diagnostic lines stay out of the member's terminal (they reach the log
    // file); QT_LOGGING_RULES="tovan.debug=true" shows them.
    QLoggingCategory::setFilterRules(QStringLiteral("tovan.debug=false"));
    UserFolders::exportRuntimeDir();
    return StartUp::run(argc, argv);
}
