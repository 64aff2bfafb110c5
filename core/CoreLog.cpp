/*
 * Hands a log line to the utility singleton as UTF-8, if it exists.
 */
#include "CoreLog.h"

#include "MiscUtil.h"

void coreLog(int level, const QByteArray& tag, const QString& text) {
    if (MiscUtil* util = MiscUtil::instance())
        util->WriteLog(level, tag, text.toUtf8());
}
