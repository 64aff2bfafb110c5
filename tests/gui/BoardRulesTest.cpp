/*
 * Unit tests pin the pure helpers behind the message board and its search panel: view names and
 * hints, count labels, which action a double-click runs per column and view, mapping a grid row to
 * a buffered row, scroll timing, keyword validation, dropped keys and panel sizing. Each test
 * calls static functions with fixed inputs and compares against literal expected values, so the
 * only shared state is a BufQueue or GlobalValUtil built inside a test.
 */
#include "gui/board/BoardViews.h"
#include "gui/board/SearchRules.h"

#include "core/GlobalValUtil.h"
#include "tests/gui/SampleRows.h"
#include "webapi/BufQueue.h"

#include <gtest/gtest.h>

namespace {

using Action = BoardViews::CellAction;

TEST(BoardViewsTest, ViewTexts) {
    const std::tuple<qint32, QString, QString> views[] = {
        {1, QStringLiteral(u"全部信息"), QStringLiteral(u"双击信息可以看到更多资料")},
        {2, QStringLiteral(u"拼箱信息"), QStringLiteral(u"重复信息已合并为最新一条")},
        {4, QStringLiteral(u"铁路信息"), QStringLiteral(u"重复信息已合并为最新一条")},
        {11, QStringLiteral(u"飞箱信息"), QStringLiteral(u"双击信息可以看到更多资料")},
        {21, QStringLiteral(u"我的信息"), QStringLiteral(u"重复信息已合并为最新一条")},
        {22, QStringLiteral(u"我的飞箱"), QStringLiteral(u"重复信息已合并为最新一条")},
    };
    for (const auto& [code, name, hint] : views) {
        EXPECT_EQ(BoardViews::ViewName(code), name);
        EXPECT_EQ(BoardViews::DblClickText(code), hint);
    }
    // A view code with no entry in the table, such as 7, yields an empty name.
    EXPECT_TRUE(BoardViews::ViewName(7).isEmpty());
}

TEST(BoardViewsTest, CountLabels) {
    EXPECT_EQ(BoardViews::CountLabel(1234, 0), QStringLiteral(u"共 1234 条信息"));
    // A nonzero second argument appends the count of rows above the shown content; zero leaves
    // only the total.
    EXPECT_EQ(BoardViews::CountLabel(50000, 30000),
              QStringLiteral(u"共 50000 条信息，当前显示内容的上面有 30000条信息"));
}

// The action depends on both column and view: column 2 is Deal in view 21 but chat in views 1 and
// 11, column 3 is Delete in view 22, and columns 0 and 4 do nothing.
TEST(BoardViewsTest, DoubleClickActionsByColumnAndView) {
    const std::tuple<int, qint32, Action> cases[] = {
        {0, 1, Action::None},           {1, 1, Action::ShowDetail}, {2, 1, Action::ChatWithPoster},
        {3, 1, Action::VerifiedNotice}, {0, 21, Action::None},      {1, 21, Action::ShowDetail},
        {2, 21, Action::Deal},          {3, 22, Action::Delete},    {2, 11, Action::ChatWithPoster},
        {4, 1, Action::None},
    };
    for (const auto& [col, view, action] : cases)
        EXPECT_EQ(BoardViews::ActionFor(col, view), action) << col << " " << view;
    // Views 11 and 22 map to update type 10; view 21 maps to 0.
    EXPECT_EQ(BoardViews::UpdateTypeFor(11), 10);
    EXPECT_EQ(BoardViews::UpdateTypeFor(22), 10);
    EXPECT_EQ(BoardViews::UpdateTypeFor(21), 0);
    EXPECT_NE(BoardViews::VerifiedNoticeText(1), BoardViews::VerifiedNoticeText(0));
    EXPECT_EQ(BoardViews::VerifiedNoticeText(0),
              QStringLiteral(u"发布此信息的会员资料还未验证，交易请慎行！"));
}

// The view is filled from row 400, so with capacity 200 the reachable window is rows 400 through
// 599.
TEST(BoardViewsTest, SelectionCopiesTheRowUnderTheGridRow) {
    BufQueue view(200);
    SampleRows::fillView(view, 400, 50);
    EXPECT_EQ(BoardViews::RowForSelection(405, view), SampleRows::row(405));
    EXPECT_FALSE(BoardViews::RowForSelection(399, view));
    EXPECT_FALSE(BoardViews::RowForSelection(600, view));
    EXPECT_FALSE(BoardViews::RowForSelection(-1, view));
    // A row object past the valid rows is still handed out (with whatever it holds).
    EXPECT_TRUE(BoardViews::RowForSelection(599, view));
}

TEST(BoardViewsTest, SelectionReachAndScrollDelay) {
    // With top row 100, selections from 100 to 130 stay in reach; 131 and 99 fall outside.
    EXPECT_FALSE(BoardViews::SelectionNeedsTopRow(130, 100));
    EXPECT_TRUE(BoardViews::SelectionNeedsTopRow(131, 100));
    EXPECT_TRUE(BoardViews::SelectionNeedsTopRow(99, 100));
    // Seconds become milliseconds; zero or negative input falls back to 300000 ms.
    EXPECT_EQ(BoardViews::ScrollIntervalMs(45), 45000);
    EXPECT_EQ(BoardViews::ScrollIntervalMs(0), 300000);
    EXPECT_EQ(BoardViews::ScrollIntervalMs(-3), 300000);
}

// Expected text is the trimmed input when Ok, the unchanged input when rejected, and a null string
// when Empty.
struct ValidateCase {
    QString typed;
    SearchRules::Check check;
    QString text;
};

TEST(SearchRulesTest, ValidationOfTheTypedText) {
    const ValidateCase cases[] = {
        {QStringLiteral(u"   "), SearchRules::Check::Empty, QString()},
        {QStringLiteral(u" 上海,北京 "), SearchRules::Check::Ok, QStringLiteral(u"上海,北京")},
        {QStringLiteral(u"上海（北京）"), SearchRules::Check::Forbidden,
         QStringLiteral(u"上海（北京）")},
        {QStringLiteral(u"a b c d e f g h i"), SearchRules::Check::TooMany,
         QStringLiteral(u"a b c d e f g h i")},
        {QStringLiteral(u"上海到北京再到乌鲁木齐哈尔滨"), SearchRules::Check::TooMany,
         QStringLiteral(u"上海到北京再到乌鲁木齐哈尔滨")},
    };
    for (const ValidateCase& c : cases) {
        // Validate stores keys in the globals, so each case gets a fresh instance.
        GlobalValUtil globals;
        QString text;
        EXPECT_EQ(SearchRules::Validate(c.typed, globals, text), c.check) << c.typed.toStdString();
        EXPECT_EQ(text, c.text);
    }
    GlobalValUtil globals;
    QString text;
    SearchRules::Validate(QStringLiteral(u"上海,北京"), globals, text);
    // Two comma-separated groups leave two entries in the key list.
    EXPECT_EQ(globals.KeyList().size(), 2);
    EXPECT_EQ(SearchRules::MessageFor(SearchRules::Check::TooMany),
              QStringLiteral(u"单组关键字最长11个字符，最多8组关键字"));
}

TEST(SearchRulesTest, KeysTheSearchBoxDrops) {
    // ASCII and full-width punctuation are dropped.
    for (QChar ch : u"!\"#$%&'()*+-./:;<=>?@[\\]^_`{|}~·—‘’‛“…、。《【】！（）：；？￥"_qs)
        EXPECT_TRUE(SearchRules::IsDroppedKey(ch)) << int(ch.unicode());
    // Space, comma, digits, letters, CJK, backspace, carriage return and the full-width comma are
    // kept.
    for (QChar ch : QStringLiteral(u" ,0aZ上\u0008\r，"))
        EXPECT_FALSE(SearchRules::IsDroppedKey(ch)) << int(ch.unicode());
}

TEST(SearchRulesTest, PanelLabels) {
    EXPECT_EQ(SearchRules::ModeLabel(0), QStringLiteral(u"【单组搜索】"));
    EXPECT_EQ(SearchRules::ModeLabel(1), QStringLiteral(u"【全组搜索】"));
    // Mode 0 maps to way 1 and mode 1 to way 2.
    EXPECT_EQ(SearchRules::WayFor(0), 1);
    EXPECT_EQ(SearchRules::WayFor(1), 2);
    EXPECT_EQ(SearchRules::ViewLabel(3), QStringLiteral(u"在【散货信息】中"));
    // View 21 has no label name, so the brackets stay empty.
    EXPECT_EQ(SearchRules::ViewLabel(21), QStringLiteral(u"在【】中"));
    EXPECT_EQ(SearchRules::KeywordLabel(QStringLiteral(u"钢材")),
              QStringLiteral(u"关键字 →【钢材】"));
}

TEST(SearchRulesTest, PanelSizeKeepsOneListRow) {
    // (603 - 3) / 2 = 300.
    EXPECT_EQ(SearchRules::HalfHeight(603, 3), 300);
    // The stored half: 300 of 600.
    EXPECT_EQ(SearchRules::PanelHeight(600, 28, 3, 22, 0.5f), 300);
    // A ratio that would cover the list leaves it one row and 5 pixels.
    EXPECT_EQ(SearchRules::PanelHeight(600, 28, 3, 22, 0.99f), 600 - 28 - 22 - 3 - 5);
    // Expected height is 269 + 300 - 27.
    EXPECT_EQ(SearchRules::MaximizedHeight(269, 300, 22), 269 + 300 - 27);
    // 150 / 600 = 0.25.
    EXPECT_FLOAT_EQ(SearchRules::Ratio(150, 600), 0.25f);
    EXPECT_FLOAT_EQ(SearchRules::Ratio(150, 0), 0.5f);  // no panel yet: no division by zero
}

}  // namespace
