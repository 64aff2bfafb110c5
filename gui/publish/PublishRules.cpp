/*
 * Rule functions for the publish dialog: per-role limits and units, repeat lists filtered by
 * permission flags, text preparation for history and sending, the interval check, the typed repeat
 * schedule and history entry parsing. Nothing here keeps state between calls.
 */
#include "gui/publish/PublishRules.h"

#include "gui/DigitText.h"

#include <limits>

namespace PublishRules {

namespace {

constexpr int IntervalMinutes[] = {1, 2, 3, 5, 10, 20, 30, 60};
constexpr int BaseCounts[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 20};
// The flagged counts in list order, each with its flag's entry in the permission flags.
constexpr struct {
    int times;
    int flag;
} FlaggedCounts[] = {{50, 8}, {100, 7}, {200, 6}, {500, 5}, {1000, 4}};

constexpr int TypeBox = 1;
constexpr int TypeGoods = 2;
constexpr int TypeRailway = 3;
constexpr int TypeRecruit = 4;
constexpr int TypeBlankBox = 10;

QString intervalText(int minutes) {
    return QStringLiteral("每   %1分钟重复一次").arg(minutes);
}

QString countText(int times) {
    // Right-aligned in two places with a space, so 5 reads " 5" and lines up with 15.
    return QStringLiteral("一共重复%1次").arg(times, 2, 10, QLatin1Char(' '));
}

// A field of digits as a positive number; `tooLarge` when the digits do not fit an int.
bool positiveNumber(const QString& text, qint64& value, bool& tooLarge) {
    tooLarge = false;
    // Input that is not digits returns false with tooLarge unset, so the caller shows the
    // must-be-positive message. "0" also gives false this way, through the final test.
    if (text.isEmpty() || !DigitText::isDigits(text))
        return false;
    bool ok = false;
    value = text.toLongLong(&ok);
    // Digits beyond qint64 make toLongLong fail; both that and any value above INT_MAX count as
    // too large.
    if (!ok || value > std::numeric_limits<int>::max()) {
        tooLarge = true;
        return false;
    }
    return value > 0;
}

}  // namespace

int contentLimit(int role) {
    if (role == 3)
        return 255;
    if (role == 6)
        return 150;
    return 108;
}

bool allowsCustomRepeat(int role) {
    return role == 3 || role == 6;
}

QList<RepeatItem> customUnits(int role) {
    if (role == 3)
        return {
            {QStringLiteral("秒"), 1}, {QStringLiteral("分"), 60}, {QStringLiteral("时"), 3600}};
    if (role == 6)
        return {{QStringLiteral("分钟"), 60}, {QStringLiteral("小时"), 3600}};
    return {};
}

int customFieldLength(int role) {
    return role == 6 ? 3 : 0;
}

QList<RepeatItem> designedIntervalItems() {
    QList<RepeatItem> items{{QStringLiteral("不自动重复"), 0}};
    for (const int minutes : IntervalMinutes)
        items.append({intervalText(minutes), minutes * 60});
    return items;
}

QList<RepeatItem> intervalItems(const TextRoutines::PermissionFlags& flags) {
    QList<RepeatItem> items{{QStringLiteral("不自动重复"), 0}};
    for (const int minutes : IntervalMinutes) {
        // One minute needs permission flag 2 and two minutes needs flag 3; longer intervals are
        // always offered.
        if ((minutes == 1 && !flags[2]) || (minutes == 2 && !flags[3]))
            continue;
        items.append({intervalText(minutes), minutes * 60});
    }
    return items;
}

QList<RepeatItem> countItems(const TextRoutines::PermissionFlags& flags) {
    QList<RepeatItem> items;
    for (const int times : BaseCounts)
        items.append({countText(times), times});
    for (const auto& counted : FlaggedCounts) {
        // Each set flag adds its count after the base list; for example, flag 8 adds 50.
        if (flags[counted.flag])
            items.append({countText(counted.times), counted.times});
    }
    return items;
}

int numberInText(const QString& text) {
    QString digits;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    }
    bool ok = false;
    // Example: "a1b2" gives "12" and so 12. No digits gives an empty string whose toInt fails, so
    // the result is 0.
    const int value = digits.toInt(&ok);
    return ok ? value : 0;
}

QString prepareContent(const QString& memoText) {
    qsizetype start = 0;
    qsizetype end = memoText.size();
    // Code units up to 0x20 (blank, tab, line breaks and other controls) are cut from both ends
    // before normalizing.
    while (start < end && memoText.at(start).unicode() <= 0x20)
        ++start;
    while (end > start && memoText.at(end - 1).unicode() <= 0x20)
        --end;
    return TextRoutines::NormalizeTextKeepLines(memoText.mid(start, end - start));
}

QString collapseLineBreaks(const QString& content) {
    QString out;
    out.reserve(content.size());
    for (qsizetype i = 0; i < content.size(); ++i) {
        if (content.at(i) == QLatin1Char('\r')) {
            qsizetype j = i;
            while (j < content.size() && content.at(j) == QLatin1Char('\r'))
                ++j;
            // Example: "a\r\r\nb" becomes "a\nb". A carriage return not followed by a line feed is
            // copied unchanged.
            if (j < content.size() && content.at(j) == QLatin1Char('\n')) {
                out.append(QLatin1Char('\n'));
                // Jumping to the line feed lets the loop's increment step past it.
                i = j;
                continue;
            }
        }
        out.append(content.at(i));
    }
    return out;
}

bool isTooSoon(const QDateTime& now, const QDateTime& last) {
    // Without an earlier publication time, it is never too soon.
    if (!last.isValid())
        return false;
    const qint64 ms = now.toMSecsSinceEpoch() - last.toMSecsSinceEpoch();
    // Seconds are whole by truncation: 9.9 s apart gives 9, which is too soon; 10 s gives 10,
    // which is allowed.
    return (ms < 0 ? -ms : ms) / 1000 < 10;
}

CustomRepeat customRepeat(int role, const QString& timeText, int unitIndex,
                          const QString& timesText) {
    CustomRepeat result;
    const QList<RepeatItem> units = customUnits(role);
    // An index outside the role's units is a parameter error, and so is any index for a role with
    // no units.
    if (unitIndex < 0 || unitIndex >= units.size()) {
        result.error = QStringLiteral("重发信息参数错误");
        return result;
    }
    qint64 count = 0;
    bool tooLarge = false;
    if (!positiveNumber(timeText, count, tooLarge)) {
        result.error = tooLarge ? QStringLiteral("自定义重发的时间间隔太长")
                                : QStringLiteral("自定义重发的时间间隔必须是大于0的整数");
        return result;
    }
    // Computed in 64 bits: role 3 with 600000 时 gives 2160000000 seconds, which is above INT_MAX,
    // so the interval is too long.
    const qint64 seconds = count * units[unitIndex].value;
    if (seconds > std::numeric_limits<int>::max()) {
        result.error = QStringLiteral("自定义重发的时间间隔太长");
        return result;
    }
    qint64 times = 0;
    if (!positiveNumber(timesText, times, tooLarge)) {
        result.error = tooLarge ? QStringLiteral("自定义重发的次数太多")
                                : QStringLiteral("自定义重发的次数必须是大于0的整数");
        return result;
    }
    // No count limit of its own: role 6's fields hold three digits, and the privileged role may
    // order as many as the count carries.
    result.ok = true;
    result.interval = int(seconds);
    result.times = int(times);
    return result;
}

QString categoryLabel(int type) {
    return QLatin1Char('[') + TextRoutines::GetMsgTypeName(type) + QLatin1Char(']');
}

QString historyEntry(int type, const QString& content) {
    return categoryLabel(type) + QStringLiteral("  ") + content;
}

bool splitHistoryEntry(const QString& entry, QString& label, QString& content) {
    // Example: "[拼箱]  abc" splits into "[拼箱]" and "abc".
    const qsizetype blank = entry.indexOf(QLatin1Char(' '));
    if (blank < 0)
        return false;
    label = entry.left(blank);
    content = entry.mid(blank + 2);
    return true;
}

int typeOfLabel(const QString& label) {
    // A label is rebuilt from each known type and compared whole.
    for (const int type : {TypeBox, TypeGoods, TypeRailway, TypeRecruit, TypeBlankBox}) {
        if (label == categoryLabel(type))
            return type;
    }
    return 0;
}

int pickerIndexOfLabel(const QString& label) {
    const int type = typeOfLabel(label);
    // Types 1 to 4 map to indexes 0 to 3; the blank-box type and unknown labels fall back to 0.
    return type >= TypeBox && type <= TypeRecruit ? type - 1 : 0;
}

QString historyKindRefusal(int rule, const QString& label) {
    const bool blankBox = label == categoryLabel(TypeBlankBox);
    // Rule 1 forbids the blank-box kind and rule 2 allows only it; any other rule refuses nothing.
    if (rule == 1 && blankBox)
        return QStringLiteral("不能发布【飞箱】类型，请选择其他历史记录");
    if (rule == 2 && !blankBox)
        return QStringLiteral("只能发布【飞箱】类型，请选择其他历史记录");
    return {};
}

}  // namespace PublishRules
