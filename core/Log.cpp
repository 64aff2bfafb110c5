#include "core/Log.h"

#include "core/MiscUtil.h"

void writeLog(LogLevel level, const QByteArray& tag, const QByteArray& text) {
    if (MiscUtil* util = MiscUtil::instance())
        util->WriteLog(level, tag, text);
}

void writeLog(LogLevel level, const QByteArray& tag, const QString& text) {
    if (MiscUtil* util = MiscUtil::instance())
        util->WriteLog(level, tag, text.toUtf8());
}
