#pragma once

#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcTovan)

// Developer diagnostics that do not belong in the member's log file: one line on stderr through
// the "tovan" logging category (QT_LOGGING_RULES can silence or redirect it).
class DebugOutput {
public:
    // Writes `text` as one line; line breaks inside it are shown as "\n" so one call never
    // produces lines that look like separate entries.
    static void write(const QString& text);
};
