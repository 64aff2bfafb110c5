/*
 * Table-driven checks of the publish dialog's rules, which need no window or service. Each test
 * feeds literal inputs to one group of rules and compares the results with the expected texts,
 * values or errors: limits and units by role, the repeat lists built from permission flags, text
 * cleanup, the ten-second rule, custom repeat checks, history labels, repeat-post rows and detail
 * texts. SCOPED_TRACE names the failing row in each loop, and no test depends on another's state.
 */
#include "gui/publish/DetailRules.h"
#include "gui/publish/PublishRules.h"
#include "gui/publish/RepeatPostRows.h"

#include <gtest/gtest.h>

namespace {

// Starts from value-initialised flags, so the outcome rests only on what SplitPermissionBits sets
// from the mask.
TextRoutines::PermissionFlags flagsOf(int mask) {
    TextRoutines::PermissionFlags flags{};
    TextRoutines::SplitPermissionBits(mask, flags);
    return flags;
}

// Keeps only the texts, so a whole list can be compared in one line; values are checked one by one
// where they matter.
QStringList texts(const QList<PublishRules::RepeatItem>& items) {
    QStringList out;
    for (const auto& item : items)
        out.append(item.text);
    return out;
}

// Roles 3 and 6 allow a custom repeat, each with its own unit list and field length; roles 0 and 9
// fall to the limit of 108 with no custom repeat.
TEST(PublishRules, LimitsAndUnitsByRole) {
    const struct {
        int role;
        int limit;
        bool custom;
        QStringList units;
        int fieldLength;
    } cases[] = {
        {3, 255, true, {"秒", "分", "时"}, 0},
        {6, 150, true, {"分钟", "小时"}, 3},
        {0, 108, false, {}, 0},
        {9, 108, false, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role);
        EXPECT_EQ(PublishRules::contentLimit(c.role), c.limit);
        EXPECT_EQ(PublishRules::allowsCustomRepeat(c.role), c.custom);
        EXPECT_EQ(texts(PublishRules::customUnits(c.role)), c.units);
        EXPECT_EQ(PublishRules::customFieldLength(c.role), c.fieldLength);
    }
}

// With mask 0x80 the list is "不自动重复" plus six intervals from 3 to 60 minutes. Values are in
// seconds, so "每   3分钟" carries 180.
TEST(PublishRules, IntervalListFollowsTheMinuteFlags) {
    const QList<PublishRules::RepeatItem> none = PublishRules::intervalItems(flagsOf(0x80));
    EXPECT_EQ(texts(none), (QStringList{"不自动重复", "每   3分钟重复一次", "每   5分钟重复一次",
                                        "每   10分钟重复一次", "每   20分钟重复一次",
                                        "每   30分钟重复一次", "每   60分钟重复一次"}));
    // Position 1 is the first interval after "不自动重复", whatever it is.
    EXPECT_EQ(none[1].value, 180);
    // 0xE0 adds two items, 1 and 2 minutes (60 and 120), in front of the base six: 1 + 2 + 6 = 9.
    const QList<PublishRules::RepeatItem> all = PublishRules::intervalItems(flagsOf(0xE0));
    ASSERT_EQ(all.size(), 9);
    EXPECT_EQ(all[1].text, QStringLiteral("每   1分钟重复一次"));
    EXPECT_EQ(all[1].value, 60);
    EXPECT_EQ(all[2].value, 120);
    // With 0xA0 only the 2-minute item comes in front of 3 minutes.
    EXPECT_EQ(texts(PublishRules::intervalItems(flagsOf(0xA0)))[1],
              QStringLiteral("每   2分钟重复一次"));
}

// The base counts pad a one-digit number with a space ("一共重复 1次" beside "一共重复10次") and end at 20.
// Extra counts go after the base twelve: 0x9F makes 17 items, with 50 at index 12 and 1000 last.
// 0x84 adds only 200.
TEST(PublishRules, CountListFollowsTheCountFlags) {
    const auto base = PublishRules::countItems(flagsOf(0x80));
    ASSERT_EQ(base.size(), 12);
    EXPECT_EQ(base[0].text, QStringLiteral("一共重复 1次"));
    EXPECT_EQ(base[9].text, QStringLiteral("一共重复10次"));
    EXPECT_EQ(base[11].value, 20);
    const auto all = PublishRules::countItems(flagsOf(0x9F));
    ASSERT_EQ(all.size(), 17);
    EXPECT_EQ(all.last().text, QStringLiteral("一共重复1000次"));
    EXPECT_EQ(all[12].text, QStringLiteral("一共重复50次"));
    const auto some = PublishRules::countItems(flagsOf(0x80 | 0x04));
    ASSERT_EQ(some.size(), 13);
    EXPECT_EQ(some.last().value, 200);
}

// The digits in the text are read as one number. No digits gives 0, and so does a run too long for
// an int (eleven nines).
TEST(PublishRules, NumberInTextJoinsTheDigits) {
    EXPECT_EQ(PublishRules::numberInText(QStringLiteral("每   10分钟重复一次")), 10);
    EXPECT_EQ(PublishRules::numberInText(QStringLiteral("一共重复 3次")), 3);
    EXPECT_EQ(PublishRules::numberInText(QStringLiteral("不自动重复")), 0);
    EXPECT_EQ(PublishRules::numberInText(QStringLiteral("99999999999")), 0);
}

// Each line is trimmed, runs of spaces shrink to one, and line breaks stay. Text of only blanks
// becomes empty, while quotes, '&', '=' and "%20" pass unchanged.
TEST(PublishRules, TextIsTrimmedAndNormalised) {
    const struct {
        const char* typed;
        const char* kept;
    } cases[] = {
        {"  上海\t", "上海"},
        {"第一行\n  第二行", "第一行\n第二行"},
        {"多  个   空格", "多 个 空格"},
        {" \n \n ", ""},
        {"\"引号\" & a=b %20 上海", "\"引号\" & a=b %20 上海"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(PublishRules::prepareContent(QString::fromUtf8(c.typed)),
                  QString::fromUtf8(c.kept));
    }
}

// CRLF and CR CR LF both become one LF, and LF CRLF becomes two. A CR without a following LF, even
// at the end, is kept.
TEST(PublishRules, LineBreaksGoOutAsOneLineFeed) {
    const struct {
        const char* text;
        const char* sent;
    } cases[] = {
        {"a\nb", "a\nb"},
        {"a\r\nb", "a\nb"},
        {"a\r\r\nb", "a\nb"},
        {"a\n\r\nb", "a\n\nb"},
        {"a\rb", "a\rb"},
        {"a\r", "a\r"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PublishRules::collapseLineBreaks(QString::fromUtf8(c.text)),
                  QString::fromUtf8(c.sent));
    }
}

// Too soon means less than 10 whole seconds apart in either direction: 9999 ms is too soon, and
// exactly 10000 or -10000 ms is not. With an invalid last time the rule never applies.
TEST(PublishRules, TenSecondRuleCountsWholeSecondsBothWays) {
    const QDateTime last = QDateTime::fromSecsSinceEpoch(1700000000);
    const struct {
        qint64 ms;
        bool tooSoon;
    } cases[] = {{0, true},      {9900, true},  {9999, true},   {10000, false},
                 {60000, false}, {-3000, true}, {-10000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(PublishRules::isTooSoon(last.addMSecs(c.ms), last), c.tooSoon);
    }
    EXPECT_FALSE(PublishRules::isTooSoon(last, QDateTime()));
}

// The interval is the typed number times the chosen unit, taken from the role's customUnits list.
// For role 6, unit 1 is hours, so 5 gives 18000; for role 3, unit 0 is seconds and unit 2 is
// hours, so 2 gives 7200. Empty, fractional or zero input and an unknown role each get their own
// error.
TEST(PublishRules, CustomRepeatIsCheckedForWhatTheServiceTakes) {
    const struct {
        int role;
        const char* time;
        int unit;
        const char* times;
        bool ok;
        int interval;
        int count;
        const char* error;
    } cases[] = {
        {6, "5", 1, "3", true, 18000, 3, ""},
        {3, "30", 0, "10", true, 30, 10, ""},
        {3, "2", 2, "1000", true, 7200, 1000, ""},
        {6, "999", 1, "999", true, 3596400, 999, ""},
        {3, "", 0, "3", false, 0, 0, "自定义重发的时间间隔必须是大于0的整数"},
        {3, "1.5", 1, "3", false, 0, 0, "自定义重发的时间间隔必须是大于0的整数"},
        {3, "0", 0, "3", false, 0, 0, "自定义重发的时间间隔必须是大于0的整数"},
        {3, "30", 0, "", false, 0, 0, "自定义重发的次数必须是大于0的整数"},
        // The privileged role orders more than the lists' 1000; only a count beyond an int stops.
        {3, "30", 0, "1001", true, 30, 1001, ""},
        {3, "1", 1, "50000", true, 60, 50000, ""},
        {3, "30", 0, "2147483647", true, 30, 2147483647, ""},
        {3, "30", 0, "2147483648", false, 0, 0, "自定义重发的次数太多"},
        {3, "30", 0, "99999999999999999999", false, 0, 0, "自定义重发的次数太多"},
        // n × 3600 beyond a 32-bit count of seconds, and digits beyond any integer.
        {3, "600000", 2, "3", false, 0, 0, "自定义重发的时间间隔太长"},
        {3, "2147483648", 0, "3", false, 0, 0, "自定义重发的时间间隔太长"},
        {3, "99999999999999999999999", 0, "3", false, 0, 0, "自定义重发的时间间隔太长"},
        {0, "5", 0, "3", false, 0, 0, "重发信息参数错误"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.time) + " / " + c.times);
        const PublishRules::CustomRepeat repeat = PublishRules::customRepeat(
            c.role, QString::fromUtf8(c.time), c.unit, QString::fromUtf8(c.times));
        // A refused order carries interval 0, times 0 and an error; an accepted one carries an
        // empty error.
        EXPECT_EQ(repeat.ok, c.ok);
        EXPECT_EQ(repeat.interval, c.interval);
        EXPECT_EQ(repeat.times, c.count);
        EXPECT_EQ(repeat.error, QString::fromUtf8(c.error));
    }
}

// historyEntry puts type 10's label and two spaces in front of the content, and splitHistoryEntry
// splits such a line back into label and content.
TEST(PublishRules, HistoryEntriesAndKindRules) {
    EXPECT_EQ(PublishRules::historyEntry(10, QStringLiteral("a\nb")),
              QStringLiteral("[飞箱]  a\nb"));
    QString label;
    QString content;
    ASSERT_TRUE(
        PublishRules::splitHistoryEntry(QStringLiteral("[散货]  上海 到 宁波"), label, content));
    EXPECT_EQ(label, QStringLiteral("[散货]"));
    EXPECT_EQ(content, QStringLiteral("上海 到 宁波"));

    const struct {
        const char* label;
        int type;
        int pickerIndex;
        const char* rule1;
        const char* rule2;
    } cases[] = {
        {"[拼箱]", 1, 0, "", "只能发布【飞箱】类型，请选择其他历史记录"},
        {"[车聘]", 4, 3, "", "只能发布【飞箱】类型，请选择其他历史记录"},
        {"[飞箱]", 10, 0, "不能发布【飞箱】类型，请选择其他历史记录", ""},
        {"[其他]", 0, 0, "", "只能发布【飞箱】类型，请选择其他历史记录"},
    };
    // Mode 0 never refuses. Mode 1 refuses only "[飞箱]", and mode 2 refuses every other label. An
    // unknown label maps to type 0 and picker index 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QString l = QString::fromUtf8(c.label);
        EXPECT_EQ(PublishRules::typeOfLabel(l), c.type);
        EXPECT_EQ(PublishRules::pickerIndexOfLabel(l), c.pickerIndex);
        EXPECT_EQ(PublishRules::historyKindRefusal(0, l), QString());
        EXPECT_EQ(PublishRules::historyKindRefusal(1, l), QString::fromUtf8(c.rule1));
        EXPECT_EQ(PublishRules::historyKindRefusal(2, l), QString::fromUtf8(c.rule2));
    }
}

// time_type 99 shows the interval in seconds ("30秒"), the count shows remaining/total, and an
// addTime on today's date shows as "今天" plus the clock time.
TEST(RepeatPostRows, IntervalCountsAndFirstPublishTime) {
    repeatpostinfo_tag post;
    post.type = 2;
    post.content = QStringLiteral("内容");
    post.time_type = 99;
    post.time_interval = 30;
    post.times = 10;
    post.remain_times = 4;
    const QDate today(2026, 12, 14);
    post.addTime = QStringLiteral("2026-12-14 08:05:09");
    EXPECT_EQ(RepeatPostRows::rowTexts(post, today),
              (QStringList{"散货", "内容", "30秒", "4/10", "今天 08:05:09"}));
    post.time_type = 3;
    post.time_interval = 150;
    // Under time_type 3 the 150 shows as "2分钟": the half minute is dropped, not rounded up.
    EXPECT_EQ(RepeatPostRows::intervalText(post), QStringLiteral("2分钟"));

    const struct {
        const char* addTime;
        const char* shown;
    } days[] = {
        {"2026-12-13 23:59:59", "昨天 23:59:59"},       {"2026-12-12 00:00:00", "前天 00:00:00"},
        {"2026-12-09 10:11:12", "5天前 10:11:12"},      {"2025-12-14 10:11:12", "365天前 10:11:12"},
        {"14.12.2026 10:11:12", "14.12.2026 10:11:12"}, {"", ""},
    };
    // Day words go back to "前天", then "N天前" up to at least 365. A time in another format, or an
    // empty one, comes back unchanged.
    for (const auto& d : days) {
        SCOPED_TRACE(d.addTime);
        EXPECT_EQ(RepeatPostRows::FormatFirstPostTime(QString::fromUtf8(d.addTime), today),
                  QString::fromUtf8(d.shown));
    }
}

// The row's postDate gives the day and drops the seconds. Without a postDate, a showDate with no
// day word is taken as today's, and "null" passes through.
TEST(DetailRules, PublishTimeShowsTheRealDayWhereTheRowHasIt) {
    const QDate today(2026, 12, 14);
    const struct {
        const char* postDate;
        const char* showDate;
        const char* shown;
    } cases[] = {
        // Five days old: the row's own day, never "yesterday".
        {"2026-12-09 08:30:00", "昨天 08:30", "2026-12-09 08:30"},
        {"2026-12-13 21:05:00", "昨天 21:05", "2026-12-13 21:05"},
        {"2026-12-14 09:30:00", "09:30", "2026-12-14 09:30"},
        {"", "09:30", "2026-12-14 09:30"},
        // Without the row's day a "昨天" display date is shown as it is, not as yesterday's day.
        {"", "昨天 08:30", "昨天 08:30"},
        {"null", "null", "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.postDate);
        postinfo2_tag post;
        post.postDate = QString::fromUtf8(c.postDate);
        post.showDate = QString::fromUtf8(c.showDate);
        EXPECT_EQ(DetailRules::publishTime(post, today), QString::fromUtf8(c.shown));
    }
}

// A "null" telephone is left out, and eight digits group as 4+4. Mobiles group as 3-4-4 with the
// shift named by the type (1 全天, 2 白班, 3 晚班) and are joined by commas.
TEST(DetailRules, ContactTextsAndRights) {
    CUserContact contact;
    contact.telephone = QStringLiteral("null");
    contact.telephone2 = QStringLiteral("57112345");
    contact.cellphone = QStringLiteral("13800001111");
    contact.mphone1Type = 2;
    contact.mobilephone2 = QStringLiteral("13900002222");
    contact.mphone2Type = 3;
    contact.mobilephone3 = QStringLiteral("13700003333");
    contact.mphone3Type = 1;
    EXPECT_EQ(DetailRules::landlines(contact), QStringLiteral("5711 2345"));
    EXPECT_EQ(DetailRules::mobiles(contact),
              QStringLiteral("138 0000 1111(白班),139 0000 2222(晚班),137 0000 3333(全天)"));
    EXPECT_EQ(DetailRules::landlines(CUserContact()), QString());

    // The member's own post is "自己发布" whatever the kind; otherwise kind 10 reads as phone and kind
    // 7 as computer.
    EXPECT_EQ(DetailRules::sourceText(true, 10), QStringLiteral("自己发布,点击查看详细资料"));
    EXPECT_EQ(DetailRules::sourceText(false, 10), QStringLiteral("手机发布,点击查看详细资料"));
    EXPECT_EQ(DetailRules::sourceText(false, 7), QStringLiteral("电脑发布,点击查看详细资料"));
    EXPECT_EQ(DetailRules::statusPrefix(1), QStringLiteral("[信息已成交] "));
    EXPECT_EQ(DetailRules::statusPrefix(2), QStringLiteral("[信息已删除] "));
    EXPECT_EQ(DetailRules::statusPrefix(0), QString());

    const struct {
        int viewer;
        int viewAdmin;
        int poster;
        bool shown;
    } rights[] = {{0, 0, 3, false}, {3, 0, 3, true}, {0, 1, 3, true}, {0, 0, 1, true}};
    for (const auto& r : rights)
        EXPECT_EQ(DetailRules::showsViewRepeat(r.viewer, r.viewAdmin, r.poster), r.shown);
    // Kinds 11 and 22 update as 10, and kind 2 as 0.
    EXPECT_EQ(DetailRules::updateKind(11), 10);
    EXPECT_EQ(DetailRules::updateKind(22), 10);
    EXPECT_EQ(DetailRules::updateKind(2), 0);
}

}  // namespace
