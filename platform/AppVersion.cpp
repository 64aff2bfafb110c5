/*
 * Turns the compiled-in version into exactly four dotted parts, padding with zeros.
 */
#include "platform/AppVersion.h"

#include <QStringList>

QString AppVersion::text() {
    QStringList parts = QString::fromLatin1(TOVAN_VERSION).split(QLatin1Char('.'));
    while (parts.size() < 4)
        parts.append(QStringLiteral("0"));
    return parts.mid(0, 4).join(QLatin1Char('.'));
}
