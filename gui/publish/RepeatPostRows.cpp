/*
 * Turns one repeat-post record into the five column texts of the repeat manager's row: the type
 * name, the content, the interval, the remaining and total counts, and the first post's day
 * relative to `today` with its time of day.
 */
#include "gui/publish/RepeatPostRows.h"

#include "core/TextRoutines.h"

namespace RepeatPostRows {

namespace {
constexpr int CustomTimeType = 99;
}

QString intervalText(const repeatpostinfo_tag& post) {
    if (post.time_type == CustomTimeType)
        return QString::number(post.time_interval) + QStringLiteral("秒");
    // The stored interval is in seconds, and integer division drops the rest: 150 seconds shows as
    // "2分钟".
    return QString::number(post.time_interval / 60) + QStringLiteral("分钟");
}

QString FormatFirstPostTime(const QString& addTime, const QDate& today) {
    const qsizetype blank = addTime.indexOf(QLatin1Char(' '));
    // The date is the part before the first blank, or the whole string when there is no blank; it
    // must read as yyyy-MM-dd.
    const QDate date =
        QDate::fromString(blank < 0 ? addTime : addTime.left(blank), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return addTime;
    // The number of days from the post's date up to `today`; a date three days back gives "3天前".
    const qint64 days = date.daysTo(today);
    QString day;
    if (days == 0)
        day = QStringLiteral("今天");
    else if (days == 1)
        day = QStringLiteral("昨天");
    else if (days == 2)
        day = QStringLiteral("前天");
    else
        day = QString::number(days) + QStringLiteral("天前");
    // Up to eight characters after the blank, the hh:mm:ss part, follow the day word, so "…
    // 08:05:30.0" on today's date shows "今天 08:05:30". Without a blank, the day word is followed
    // by the blank alone.
    return day + QLatin1Char(' ') + (blank < 0 ? QString() : addTime.mid(blank + 1, 8));
}

QStringList rowTexts(const repeatpostinfo_tag& post, const QDate& today) {
    return {TextRoutines::GetMsgTypeName(post.type), post.content, intervalText(post),
            QStringLiteral("%1/%2").arg(post.remain_times).arg(post.times),
            FormatFirstPostTime(post.addTime, today)};
}

}  // namespace RepeatPostRows
