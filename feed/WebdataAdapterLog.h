#pragma once
// What the live feed's adapter writes to the log, in the words its source files share.

#include "core/Constants.h"
#include "core/Log.h"

#include <QString>

namespace WebdataAdapterLog {

inline void log(LogLevel level, const QString& text) {
    writeLog(level, Const::kLogAdapter, text);
}

inline QString boolText(bool value) {
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

}  // namespace WebdataAdapterLog
