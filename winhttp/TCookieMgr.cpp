/*
 * Keeps cookies as name-value pairs matched without regard to case. AddCookieSrc reads one
 * Set-Cookie text, decides from its expiry whether that text deletes, and passes each item to
 * AddCookie. AddCookie then stores either the value or, through FDelete, an empty one, which
 * setValue turns into a removal.
 */
#include "winhttp/TCookieMgr.h"

#include "core/FuncLib.h"
#include "winhttp/THTTP.h"

#include <QDateTime>

namespace {
const QString kAttributes[] = {QStringLiteral("domain"),  QStringLiteral("expires"),
                               QStringLiteral("max-age"), QStringLiteral("path"),
                               QStringLiteral("secure"),  QStringLiteral("version")};
}

void TCookieMgr::AddCookie(const QString& properties) {
    // Matched as a prefix, so "path=/" and a bare "Secure" are both skipped.
    for (const QString& attribute : kAttributes) {
        if (properties.startsWith(attribute, Qt::CaseInsensitive))
            return;
    }
    // An item with no "=" or with an empty name is dropped; the value may itself contain "=",
    // since only the first one splits.
    const qsizetype equals = properties.indexOf(QLatin1Char('='));
    if (equals <= 0)
        return;
    setValue(properties.left(equals), FDelete ? QString() : properties.mid(equals + 1));
}

void TCookieMgr::AddCookieSrc(const QString& cookies) {
    // One expiry is read from the whole text and applies to every item in it.
    const QString expires =
        FuncLib::GetSubStr(cookies, QStringLiteral("expires="), QStringLiteral("GMT"));
    if (expires.isEmpty()) {
        FDelete = false;
    } else {
        // An expiry that does not parse counts as past.
        const QDateTime moment = THTTP::InternetTimeToBjTime(expires);
        FDelete = !moment.isValid() || QDateTime::currentDateTimeUtc() > moment;
    }
    for (const QString& item : cookies.split(QLatin1Char(';'))) {
        qsizetype start = 0;
        while (start < item.size() && item.at(start).isSpace())
            ++start;
        if (start < item.size())
            AddCookie(item.mid(start));
    }
    // Reset so that a later AddCookie call outside a Set-Cookie text stores values again.
    FDelete = false;
}

QString TCookieMgr::GetCookies() const {
    QStringList parts;
    for (const auto& [name, value] : mEntries)
        parts << name + QLatin1Char('=') + value;
    return parts.join(QStringLiteral("; "));
}

QString TCookieMgr::value(const QString& name) const {
    const qsizetype i = indexOf(name);
    return i < 0 ? QString() : mEntries.at(i).second;
}

void TCookieMgr::setValue(const QString& name, const QString& value) {
    const qsizetype i = indexOf(name);
    // An empty value never stays in the list: it removes an existing entry, or adds nothing.
    if (value.isEmpty()) {
        if (i >= 0)
            mEntries.removeAt(i);
    } else if (i >= 0) {
        mEntries[i].second = value;
    } else {
        mEntries.append({name, value});
    }
}

qsizetype TCookieMgr::indexOf(const QString& name) const {
    for (qsizetype i = 0; i < mEntries.size(); ++i) {
        if (mEntries.at(i).first.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}
