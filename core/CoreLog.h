#pragma once

#include <QByteArray>
#include <QString>

// Writes one diagnostic line through the application's log writer. Safe from any thread; does
// nothing while the utility singleton does not exist yet (early start-up, isolated tests).
// Levels: 0 TRACE, 1 DEBUG, 2 INFO, 3 WARN, 4 ERROR.
void coreLog(int level, const QByteArray& tag, const QString& text);
