#include "platform/DebugOutput.h"

Q_LOGGING_CATEGORY(lcTovan, "tovan")

void DebugOutput::write(const QString& text) {
    QString line = text;
    line.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    line.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    qCDebug(lcTovan).noquote() << line;
}
