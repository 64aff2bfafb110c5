#pragma once

#include <QList>
#include <QPair>
#include <QString>

// The cookie list of one THTTP object: entries "name=value", found by name without regard to
// case. Setting a name to an empty value removes its entry. The client never fills it, so no
// request carries a Cookie header unless a caller adds cookies on purpose.
class TCookieMgr {
public:
    TCookieMgr() = default;

    // Applies one cookie item "name=value". Attribute items (domain, expires, max-age, path,
    // secure, version) and items without a name are ignored. While the cookie text being applied
    // has expired, the entry is removed instead.
    void AddCookie(const QString& properties);
    // Applies a whole Set-Cookie text: its ";"-separated items, each through AddCookie. A text
    // whose "expires=...GMT" lies in the past (or does not parse) removes the cookies it names.
    void AddCookieSrc(const QString& cookies);
    // The entries joined with "; ", or an empty text for an empty list.
    QString GetCookies() const;

    // Name-value access in the manner of a string list.
    QString value(const QString& name) const;
    void setValue(const QString& name, const QString& value);
    int count() const { return static_cast<int>(mEntries.size()); }
    void clear() { mEntries.clear(); }

private:
    qsizetype indexOf(const QString& name) const;

    QList<QPair<QString, QString>> mEntries;
    bool FDelete = false;
};
