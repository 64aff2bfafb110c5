#pragma once

#include <QByteArray>
#include <QString>

// How serious a log line is. TRACE and DEBUG lines are written only while the logged-in member
// has the privileged role.
enum class LogLevel { Trace, Debug, Info, Warn, Error };

// The one door to the diagnostic log: every layer writes its lines through here. Safe from any
// thread; does nothing while the utility singleton does not exist yet (early start-up, isolated
// tests). Passwords and tokens are masked by the writer.
void writeLog(LogLevel level, const QByteArray& tag, const QByteArray& text);
void writeLog(LogLevel level, const QByteArray& tag, const QString& text);
inline void writeLog(LogLevel level, const QByteArray& tag, const char* text) {
    writeLog(level, tag, QByteArray(text));
}

// How much of a reply or request body a log line shows.
inline constexpr qsizetype kLogExcerptBytes = 1024;
// The body cut to its first kLogExcerptBytes bytes, with its whole length, for a log line: a
// service's reply of any size costs the log the same few lines.
QByteArray logExcerpt(const QByteArray& body);
