#include "gui/board/CustomText.h"

#include "core/GlobalValUtil.h"
#include "gui/board/TextMeasure.h"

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

TEST_F(CustomTextTest, TimeEndingNearTheEdgeOpensAnEmptyLine) {
    // Text 4..68, hint 84..180, time 196..252: the next x, 268, is past a column of 260.
    layout(makePost(QStringLiteral(u"上海北京")), false, 260);
    EXPECT_EQ(text.Items().last().x + text.Items().last().width, 252);
    EXPECT_EQ(text.LineCount(), 2);
    EXPECT_EQ(text.RowHeight(), 56);
    layout(makePost(QStringLiteral(u"上海北京")), false, 300);
    EXPECT_EQ(text.LineCount(), 1);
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

}  // namespace
