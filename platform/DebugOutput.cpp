/*
 * Escapes carriage returns and line breaks so that each call logs exactly one line through the
 * "tovan" category, then passes that same escaped line to the sink, if one is installed.
 */
#include "platform/DebugOutput.h"

#include <atomic>

Q_LOGGING_CATEGORY(lcTovan, "tovan")

namespace {
std::atomic<DebugOutput::Sink> g_sink{nullptr};
}

void DebugOutput::write(const QString& text) {
    QString line = text;
    line.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    line.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    qCDebug(lcTovan).noquote() << line;
    if (const Sink sink = g_sink.load())
        sink(line);
}

void DebugOutput::setSink(Sink sink) {
    g_sink.store(sink);
}
