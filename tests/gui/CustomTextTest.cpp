#include "gui/board/CustomText.h"

#include "core/GlobalValUtil.h"
#include "gui/board/FontTextMeasure.h"
#include "gui/board/TextMeasure.h"
#include "gui/board/TfrmConfig.h"
#include "gui/widgets/ChineseFonts.h"
#include "tests/gui/SampleRows.h"

#include <QFont>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Fixed widths: a Chinese character 16 pixels, any other 8 (9 in bold); lines 16 high.
class FixedMeasure : public TextMeasure {
public:
    int width(const QString& text, int styles) const override {
        int width = 0;
        for (QChar ch : text) {
            if (ch.isLowSurrogate())
                continue;
            width +=
                ch.unicode() >= 0x2E80 || ch.isHighSurrogate() ? 16 : ((styles & Bold) ? 9 : 8);
        }
        return width;
    }
    int lineHeight() const override { return 16; }
};

constexpr int kMember = 4242;
constexpr int kKeyColor = 0xFF0000;
constexpr int kPhoneColor = 0x80;
constexpr int kBaseColor = 0x000000;

postinfo2_tag makePost(const QString& text, qint32 status = 0, qint32 userid = 1000) {
    postinfo2_tag post;
    post.id = 1;
    post.userid = userid;
    post.status = status;
    post.type = 1;
    post.showContent = text;
    post.content = text;
    post.showDate = QStringLiteral("09:30");
    return post;
}

class CustomTextTest : public ::testing::Test {
protected:
    void layout(const postinfo2_tag& post, bool isSearch, int width = 2000, int wordSpace = 0) {
        CustomText::Settings settings;
        settings.padding = 6;
        settings.wordSpace = wordSpace;
        settings.keyWordColor = kKeyColor;
        settings.phoneColor = kPhoneColor;
        text.Prepare(post, isSearch, width, measure, settings, 0, kBaseColor, kMember);
        text.Layout(&globals);
    }
    // The runs' texts joined, in layout order.
    QString joined() const {
        QString all;
        for (const DrawItem& item : text.Items())
            all += item.text;
        return all;
    }
    const DrawItem* runWith(const QString& piece) const {
        for (const DrawItem& item : text.Items()) {
            if (item.text == piece)
                return &item;
        }
        return nullptr;
    }

    FixedMeasure measure;
    GlobalValUtil globals;
    CustomText text;
};

TEST_F(CustomTextTest, SegmentsOfAPlainRow) {
    layout(makePost(QStringLiteral(u"上海到北京 3吨")), false);
    const QList<DrawItem>& items = text.Items();
    ASSERT_EQ(items.size(), 3);
    // The message text, the phone hint and the time, 16 pixels apart, one line.
    EXPECT_EQ(items[0], (DrawItem{QStringLiteral(u"上海到北京 3吨"), 5 * 16 + 8 + 8 + 16, 0,
                                  kBaseColor, 4, 6}));
    EXPECT_EQ(items[1],
              (DrawItem{QStringLiteral(u"双击查看电话"), 96, 0, kPhoneColor, 4 + 112 + 16, 6}));
    EXPECT_EQ(items[2],
              (DrawItem{QStringLiteral("[09:30]"), 56, 0, CustomText::kGray, 132 + 96 + 16, 6}));
    EXPECT_EQ(text.LineCount(), 1);
    EXPECT_EQ(text.RowHeight(), 16 + 2 * 6);
}

struct StatusCase {
    qint32 status;
    QString prefix;  // the red run, empty for none
    int contentX;    // where the message text starts
};

TEST_F(CustomTextTest, StatusPrefixTable) {
    const StatusCase cases[] = {
        {0, QString(), 4},
        {1, QStringLiteral(u"[信息已成交]"), 4 + (5 * 16 + 2 * 8) + 16},
        {2, QStringLiteral(u"[信息已删除]"), 4 + (5 * 16 + 2 * 8) + 16},
        {7, QString(), 4 + 16},  // an unknown status: no text, but the gap
        {-1, QString(), 4 + 16},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.status);
        layout(makePost(QStringLiteral(u"货")), false);
        layout(makePost(QStringLiteral(u"货"), c.status), false);
        const DrawItem* content = runWith(QStringLiteral(u"货"));
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(content->x, c.contentX);
        if (!c.prefix.isEmpty()) {
            ASSERT_EQ(text.Items().first().text, c.prefix);
            EXPECT_EQ(text.Items().first().color, CustomText::kRed);
            EXPECT_EQ(text.Items().first().x, 4);
        }
    }
}

TEST_F(CustomTextTest, EmptyTextStillLeavesItsGap) {
    layout(makePost(QString()), false);
    ASSERT_EQ(text.Items().size(), 2);
    EXPECT_EQ(text.Items()[0].text, CustomText::PhoneHintText());
    EXPECT_EQ(text.Items()[0].x, 4 + 16);
}

struct KeywordCase {
    const char16_t* keys;
    const char16_t* text;
    // The runs of the message text: piece and whether it is in the keyword colour.
    std::vector<std::pair<QString, bool>> runs;
};

TEST_F(CustomTextTest, KeywordsHighlightedAtTheirFirstOccurrence) {
    const KeywordCase cases[] = {
        {u"上海 北京",
         u"上海到北京 拼箱",
         {{u"上海"_s, true}, {u"到"_s, false}, {u"北京"_s, true}, {u" 拼箱"_s, false}}},
        // Only the first occurrence; letter case ignored, painted as written.
        {u"abc", u"xABCx abc", {{u"x"_s, false}, {u"ABC"_s, true}, {u"x abc"_s, false}}},
        // A hit ending the text: no plain run after it.
        {u"电话", u"急走 电话", {{u"急走 "_s, false}, {u"电话"_s, true}}},
        // Overlapping first occurrences are merged into consecutive runs.
        {u"上海港 海港码头", u"上海港码头", {{u"上海港"_s, true}, {u"码头"_s, true}}},
        // No keyword in the text: the plain form.
        {u"昆明", u"上海到北京", {{u"上海到北京"_s, false}}},
    };
    for (const KeywordCase& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        globals.SetKeys(QString::fromUtf16(c.keys));
        layout(makePost(QString::fromUtf16(c.text)), true);
        const QList<DrawItem>& items = text.Items();
        ASSERT_EQ(items.size(), qsizetype(c.runs.size() + 2));
        for (size_t i = 0; i < c.runs.size(); ++i) {
            EXPECT_EQ(items[i].text, c.runs[i].first);
            EXPECT_EQ(items[i].color, c.runs[i].second ? kKeyColor : kBaseColor);
        }
        // Runs follow each other without gaps; the phone hint comes 16 pixels after the text.
        for (size_t i = 1; i < c.runs.size(); ++i)
            EXPECT_EQ(items[i].x, items[i - 1].x + items[i - 1].width);
        const DrawItem& last = items[c.runs.size() - 1];
        EXPECT_EQ(items[c.runs.size()].x, last.x + last.width + 16);
    }
}

TEST_F(CustomTextTest, ListGridNeverHighlights) {
    globals.SetKeys(QStringLiteral(u"上海"));
    layout(makePost(QStringLiteral(u"上海到北京")), false);
    EXPECT_EQ(text.Items().first().text, QStringLiteral(u"上海到北京"));
    EXPECT_EQ(text.Items().first().color, kBaseColor);
    EXPECT_TRUE(text.Keys().isEmpty());
}

TEST_F(CustomTextTest, OwnMessageIsBoldInEveryRunOfItsText) {
    globals.SetKeys(QStringLiteral(u"北京"));
    layout(makePost(QStringLiteral(u"上海到北京 ok"), 1, kMember), true);
    for (const DrawItem& item : text.Items()) {
        const bool ofText = item.color == kBaseColor || item.color == kKeyColor;
        EXPECT_EQ(item.style, ofText ? int(TextMeasure::Bold) : 0) << item.text.toStdString();
    }
    // Bold is measured in bold.
    EXPECT_EQ(runWith(QStringLiteral(u" ok"))->width, 3 * 9);
}

TEST_F(CustomTextTest, LongTextsWrapWithinTheColumn) {
    const QString long_ = QStringLiteral(
        u"宁波港拼箱到成都 每周三发车 欢迎来电 长期合作 运费月结 可开发票 随时来电咨询 "
        u"欢迎各位老板货主联系 电话13812345678");
    for (const int width : {120, 200, 333, 600}) {
        SCOPED_TRACE(width);
        layout(makePost(long_), false, width);
        EXPECT_TRUE(joined().startsWith(long_));
        int lastLine = 0;
        for (const DrawItem& item : text.Items()) {
            EXPECT_LE(item.x + item.width, width) << item.text.toStdString();
            EXPECT_GE(item.x, 4);
            lastLine = std::max(lastLine, (item.y - 6) / 28);
        }
        EXPECT_GE(text.LineCount(), lastLine + 1);
        EXPECT_EQ(text.RowHeight(), text.LineCount() * 28);
        EXPECT_GT(text.LineCount(), 1);
    }
}

TEST_F(CustomTextTest, WrappedLinesStartAtTheMargin) {
    // 12 characters of 16 in a column of 100: after the margin 6 fit, the sixth ending exactly
    // at the edge.
    layout(makePost(QStringLiteral(u"一二三四五六七八九十壹贰")), false, 100);
    const QList<DrawItem>& items = text.Items();
    ASSERT_GE(items.size(), 2);
    EXPECT_EQ(items[0].text, QStringLiteral(u"一二三四五六"));
    EXPECT_EQ(items[0].x, 4);
    EXPECT_EQ(items[1].x, 4);
    EXPECT_EQ(items[1].y, 28 + 6);
}

TEST_F(CustomTextTest, TimeEndingNearTheEdgeKeepsTheRowToItsLines) {
    // Text 4..68, hint 84..180, time 196..252: the gap after the time reaches past the column
    // (268), yet no line is left empty below it, whether the time ends inside or at the edge.
    for (const int width : {252, 253, 260, 267, 268, 300}) {
        SCOPED_TRACE(width);
        layout(makePost(QStringLiteral(u"上海北京")), false, width);
        EXPECT_EQ(text.Items().last().x + text.Items().last().width, 252);
        EXPECT_EQ(text.LineCount(), 1);
        EXPECT_EQ(text.RowHeight(), 28);
    }
    // A time that has to wrap still gets its own second line.
    layout(makePost(QStringLiteral(u"上海北京")), false, 251);
    EXPECT_EQ(text.LineCount(), 2);
    EXPECT_EQ(text.Items().last().y, 28 + 6);
}

TEST_F(CustomTextTest, LetterSpacingWidensAndWrapsEarlier) {
    // 15 Chinese characters and 7 others: 296 pixels, 472 with 8 pixels after each character.
    const QString line = QStringLiteral(u"苏州发广州 散货 钢材25吨 求13米平板车");
    layout(makePost(line), false, 2000, 0);
    EXPECT_EQ(runWith(CustomText::PhoneHintText())->x, 4 + 296 + 16);
    layout(makePost(line), false, 2000, 8);
    EXPECT_EQ(runWith(CustomText::PhoneHintText())->x, 4 + 472 + 16);

    // In a column of 320 the text fits without spacing and wraps with it.
    layout(makePost(line), false, 320, 0);
    EXPECT_EQ(text.Items().first().text, line);
    layout(makePost(line), false, 320, 8);
    EXPECT_NE(text.Items().first().text, line);
    EXPECT_TRUE(joined().startsWith(line));
    for (const DrawItem& item : text.Items())
        EXPECT_LE(item.x + item.width, 320) << item.text.toStdString();
}

TEST_F(CustomTextTest, NarrowColumnsStillFinish) {
    // Narrower than one character, and narrower than the margin: one character per line.
    for (const int width : {10, 3, 0}) {
        SCOPED_TRACE(width);
        layout(makePost(QStringLiteral(u"上海到北京")), false, width);
        EXPECT_TRUE(joined().startsWith(QStringLiteral(u"上海到北京")));
        EXPECT_GE(text.LineCount(), 5);
    }
}

TEST_F(CustomTextTest, SurrogatePairsAreNeverCut) {
    const QString text_ = QString::fromUtf16(u"𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷");
    layout(makePost(text_), false, 60);
    for (const DrawItem& item : text.Items()) {
        ASSERT_FALSE(item.text.isEmpty());
        EXPECT_FALSE(item.text.front().isLowSurrogate());
        EXPECT_FALSE(item.text.back().isHighSurrogate());
    }
}

TEST_F(CustomTextTest, HitsStayInsideTextsWhoseLowerCaseIsLonger) {
    // "İ" lower-cases to two characters, so positions in the lower-cased text run past the
    // original's end.
    globals.SetKeys(QStringLiteral(u"ab"));
    const QString text_ = QStringLiteral(u"İİİİab");
    layout(makePost(text_), true);
    EXPECT_TRUE(joined().startsWith(text_));
}

// The text of each line of the laid-out row, its runs joined in order.
QStringList linesOf(const QList<DrawItem>& items) {
    QStringList lines;
    int lastY = -1;
    for (const DrawItem& item : items) {
        if (item.y != lastY)
            lines.append(QString());
        lines.last() += item.text;
        lastY = item.y;
    }
    return lines;
}

struct TokenCase {
    const char* what;
    QString text;
    qint32 status;
    QString keys;  // search keywords (the search grid), empty for the list grid
    int width;
    int wordSpace;
    QStringList whole;  // what must stand whole on one line
};

// A line breaks between words or tokens: a time, the captions, a number and a Latin word move to
// the next line as one instead of being cut where the column ends.
TEST_F(CustomTextTest, LinesBreakBetweenTokensNeverInsideOne) {
    const QString hint = CustomText::PhoneHintText();
    const TokenCase cases[] = {
        // Text 4..68, hint 84..180: the time would start at 196 and be cut at 230.
        {"time at the edge", u"上海北京"_s, 0, {}, 230, 0, {u"[09:30]"_s}},
        // The hint would be cut after four of its characters at 150.
        {"phone hint at the edge", u"上海北京"_s, 0, {}, 150, 0, {hint, u"[09:30]"_s}},
        // The red prefix fills the first line; the text's own words follow.
        {"status prefix", u"急走"_s, 1, {}, 110, 0, {u"[信息已成交]"_s, hint}},
        {"phone number in the text", u"联系电话13812345678"_s, 0, {}, 120, 0, {u"13812345678"_s}},
        {"quantity and size", u"钢材25.5吨 求13米平板车"_s, 0, {}, 90, 0, {u"25.5"_s, u"13"_s}},
        {"Latin words",
         u"SH 5t cargo to NINGBO"_s,
         0,
         {},
         100,
         0,
         {u"SH "_s, u"5t "_s, u"cargo "_s, u"NINGBO"_s}},
        // A keyword inside a word: its colour changes inside the word, the line does not break.
        {"keyword inside a word",
         u"到NINGBO港 电话13812345678"_s,
         0,
         u"ning"_s,
         110,
         0,
         {u"NINGBO"_s, u"13812345678"_s}},
        // With letter spacing every character is 8 pixels wider.
        {"letter spacing",
         u"苏州发广州 电话13912345678"_s,
         0,
         {},
         300,
         8,
         {u"13912345678"_s, hint, u"[09:30]"_s}},
    };
    for (const TokenCase& c : cases) {
        SCOPED_TRACE(c.what);
        globals.SetKeys(c.keys.isEmpty() ? u"无关"_s : c.keys);
        layout(makePost(c.text, c.status), !c.keys.isEmpty(), c.width, c.wordSpace);
        const QStringList lines = linesOf(text.Items());
        EXPECT_GT(lines.size(), 1) << "the case must wrap";
        for (const QString& token : c.whole) {
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                    [&](const QString& line) { return line.contains(token); }))
                << token.toStdString() << " is cut: " << lines.join(u" | "_s).toStdString();
        }
        // Nothing is lost or doubled, and every run stays inside the column.
        EXPECT_TRUE(joined().startsWith(CustomText::StatusText(c.status) + c.text));
        for (const DrawItem& item : text.Items())
            EXPECT_LE(item.x + item.width, c.width) << item.text.toStdString();
        EXPECT_EQ(text.RowHeight(), text.LineCount() * 28);
    }
}

// Only what no line can hold is broken inside: a caption between its characters, a number
// anywhere.
TEST_F(CustomTextTest, WhatNoLineHoldsIsStillBroken) {
    const struct {
        QString text;
        int width;
        QString firstLine;
    } cases[] = {
        // 11 digits of 8 in 60 pixels: seven fit beside the margin.
        {u"13812345678"_s, 60, u"1381234"_s},
        // A text that fits leaves the hint, wider than the column, to the next line, where it
        // breaks between its characters.
        {u"货"_s, 60, u"货"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        layout(makePost(c.text), false, c.width);
        const QStringList lines = linesOf(text.Items());
        ASSERT_GT(lines.size(), 1);
        EXPECT_EQ(lines.first(), c.firstLine);
        EXPECT_TRUE(joined().startsWith(c.text + CustomText::PhoneHintText()));
        for (const DrawItem& item : text.Items())
            EXPECT_LE(item.x + item.width, c.width) << item.text.toStdString();
    }
}

// Whether a line ends inside a token of digits, Latin letters and the marks that join them.
bool cutInsideToken(const QStringList& lines) {
    const auto joins = [](QChar ch) {
        return (ch.unicode() < 0x80 && ch.isLetterOrNumber()) || ch == u':' || ch == u'.' ||
               ch == u'-';
    };
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (!lines[i - 1].isEmpty() && !lines[i].isEmpty() && joins(lines[i - 1].back()) &&
            joins(lines[i].front()))
            return true;
    }
    return false;
}

// The board's sample rows in the largest fonts and letter spacing the settings offer, measured
// with the real fonts: no time, caption, number or word is cut at a line's end.
TEST_F(CustomTextTest, LargestSettingsKeepEveryTokenWhole) {
    // The names the settings give map to the installed faces, as at the program's start.
    ChineseFonts::install();
    const QStringList fonts = TfrmConfig::FontItems();
    const int wordSpace = TfrmConfig::WordSpaceItems().last().toInt();
    const int padding = TfrmConfig::PaddingItems().last().toInt();
    for (const QString& item : {u"宋体32"_s, u"楷体32"_s, u"黑体32"_s}) {
        QString name;
        int size = 0;
        TfrmConfig::FontOfItem(int(fonts.indexOf(item)), name, size);
        QFont font(name);
        font.setPointSize(size);
        const FontTextMeasure realMeasure(font);
        for (const int width : {700, 1000, 1180}) {
            SCOPED_TRACE((item + u" in "_s + QString::number(width)).toStdString());
            int cut = 0;
            for (qint32 index = 0; index < 200 && cut < 3; ++index) {
                const postinfo2_tag post = SampleRows::row(index);
                CustomText::Settings settings;
                settings.padding = padding;
                settings.wordSpace = wordSpace;
                text.Prepare(post, false, width, realMeasure, settings, 0, kBaseColor,
                             SampleRows::kOwnUserId);
                text.Layout(&globals);
                const QStringList lines = linesOf(text.Items());
                const QString time = u"["_s + post.showDate + u"]"_s;
                const bool whole =
                    std::any_of(lines.begin(), lines.end(),
                                [&](const QString& l) { return l.contains(time); }) &&
                    std::any_of(lines.begin(), lines.end(), [&](const QString& l) {
                        return l.contains(CustomText::PhoneHintText());
                    });
                if (!whole || cutInsideToken(lines)) {
                    ++cut;
                    ADD_FAILURE() << lines.join(u" | "_s).toStdString();
                }
            }
        }
    }
}

}  // namespace
