/*
 * Rotates the status bar's text adverts over the last list set, and turns an advert's address into
 * one a click can open.
 */
#include "gui/main/AdvertRotation.h"

void AdvertRotation::setAdverts(const QList<TAdver_Tag2>& adverts) {
    mAdverts = adverts;
}

std::optional<TAdver_Tag2> AdvertRotation::tick() {
    if (mAdverts.isEmpty())
        return std::nullopt;
    // An index beyond a shorter new list restarts at the first; for example, index 4 with 3
    // adverts becomes 0.
    if (mAdvIndex < 0 || mAdvIndex >= mAdverts.size())
        mAdvIndex = 0;
    mCurrentAdv = mAdverts.at(mAdvIndex);
    // With 3 adverts the index runs 0, 1, 2, 0.
    mAdvIndex = mAdvIndex < mAdverts.size() - 1 ? mAdvIndex + 1 : 0;
    return mCurrentAdv;
}

QString AdvertRotation::linkFor(const QString& url) {
    const QString text = url.trimmed();
    // After trimming, "null" in any letter case counts as no address.
    if (text.isEmpty() || text.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0)
        return QString();
    if (text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
        text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return text;
    return QStringLiteral("http://") + text;
}
