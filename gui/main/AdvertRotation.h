#pragma once

#include "webapi/Webapi_getADV.h"

#include <QList>

#include <optional>

// Which text advert the status bar shows: each tick shows the advert at the index and moves the
// index on, wrapping to the first after the last. A new list (after another login) keeps the
// index, so the rotation goes on where it was. Widget-free; the main window's 5 s timer calls
// tick().
class AdvertRotation {
public:
    void setAdverts(const QList<TAdver_Tag2>& adverts);
    const QList<TAdver_Tag2>& adverts() const { return mAdverts; }

    // Shows the next advert: the one returned; none while the list is empty.
    std::optional<TAdver_Tag2> tick();

    // The advert now shown (none before the first tick with adverts).
    const std::optional<TAdver_Tag2>& current() const { return mCurrentAdv; }
    int nextIndex() const { return mAdvIndex; }

    // The address a click opens: the service gives addresses without a scheme, which take
    // "http://"; an address that already names http or https keeps it. Empty for an empty text
    // or "null" (nothing is opened).
    static QString linkFor(const QString& url);

private:
    QList<TAdver_Tag2> mAdverts;
    int mAdvIndex = 0;
    std::optional<TAdver_Tag2> mCurrentAdv;
};
