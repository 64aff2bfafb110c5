#pragma once

#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcTovan)

// Developer diagnostics: one line through the "tovan" logging category (QT_LOGGING_RULES can
// silence or redirect it; the program itself keeps it out of the terminal) and, once the program
// has installed one, to a sink such as its log file.
class DebugOutput {
public:
    using Sink = void (*)(const QString& line);

    // Writes `text` as one line; line breaks inside it are shown as "\n" so one call never
    // produces lines that look like separate entries.
    static void write(const QString& text);

    // Where every line goes as well (nullptr: nowhere). Set once at start-up, before threads run.
    static void setSink(Sink sink);
};
