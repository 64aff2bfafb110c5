#pragma once

#include <QString>
#include <QStringList>

// The program's command line, read before any window exists: usage and version are printed
// without a display, and a mistyped option is refused with a message instead of starting the
// program with it ignored. The service options themselves are applied by the core's
// ClientSettings, which reads them again from the application's arguments.
class CommandLine {
public:
    struct Outcome {
        bool run = true;   // false: print `output` (stdout) or `error` (stderr) and end
        int exitCode = 0;  // when not run
        QString output;
        QString error;
    };

    // `arguments`: argv as given, the program first.
    static Outcome check(const QStringList& arguments);
};
