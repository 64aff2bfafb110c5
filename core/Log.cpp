/*
 * Passes each log line to the utility singleton, or drops it while none exists, and shortens
 * bodies through LogWriter::cutText, which keeps whole UTF-8 characters.
 */
#include "core/Log.h"

#include "core/LogWriter.h"
#include "core/MiscUtil.h"

void writeLog(LogLevel level, const QByteArray& tag, const QByteArray& text) {
    if (MiscUtil* util = MiscUtil::instance())
        util->WriteLog(level, tag, text);
}

void writeLog(LogLevel level, const QByteArray& tag, const QString& text) {
    if (MiscUtil* util = MiscUtil::instance())
        util->WriteLog(level, tag, text.toUtf8());
}

QByteArray logExcerpt(const QByteArray& body) {
    return LogWriter::cutText(body, kLogExcerptBytes);
}
