// Enter in the publishing windows' lists does what the list says, never what a button of the
// window does: an entry of the publish dialog's history list is taken into the text, and the
// repeat manager's schedules go only through its "删除" and "成交". Keys go to the focus widget,
// as a member's keyboard sends them.
#include "tests/gui/publish/PublishGuiSupport.h"

#include "gui/publish/TfrmUpload.h"
#include "gui/publish/TfrmUploadRepeatManager.h"
#include "tests/gui/MemberPath.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <memory>

namespace {

const QByteArray kDelete = "/vd/msg/delete_muti_repeat";

class PublishKeysTest : public PublishGuiTest {
protected:
    void SetUp() override {
        PublishGuiTest::SetUp();
        MemberPath::setUpApplication();
    }

    int requests(const QByteArray& path) const {
        return int(env->service().requestsFor(path).size());
    }

    // Tab until the widget has the focus; false when a round of the window did not reach it.
    static bool tabTo(QWidget* widget) {
        for (int i = 0; i < 40 && MemberPath::focus() != widget; ++i)
            MemberPath::pressKey(Qt::Key_Tab);
        return MemberPath::focus() == widget;
    }

    // Schedules of the member on the fake service, newest last.
    void addSchedules(int count) {
        for (int i = 0; i < count; ++i) {
            FakeMessage message;
            message.userId = memberId;
            message.type = 1;
            message.content = QStringLiteral("重发信息 %1").arg(i);
            FakeRepeatPost post;
            post.userId = memberId;
            post.parentId = env->state().addMessage(message);
            post.type = 1;
            post.content = message.content;
            post.timeType = 3;
            post.timeInterval = 180;
            post.times = 10;
            post.remainTimes = 10;
            post.addTime = QDateTime::currentDateTime();
            env->state().addRepeatPost(post);
        }
    }
};

// 发布, a half-typed text, Tab to ▼, Space, Tab into the list, Down, Enter: the entry replaces the
// text (one undo away), the list stays open with the keyboard in it, and nothing is published or
// ordered, with a repeat schedule chosen or not. Enter again takes the same entry again.
TEST_F(PublishKeysTest, EnterOnAHistoryEntryTakesItAndPublishesNothing) {
    const struct {
        const char* name;
        bool repeat;
    } cases[] = {{"no schedule", false}, {"a schedule every minute, 50 times", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env->state().clear();
        logIn(0, AllRights, QString::fromLatin1(c.name).left(8));
        util->mSelfPosts.clear();
        util->AddSelfPost(QStringLiteral("散货 上海到天津 20吨"), 2);
        util->AddSelfPost(QStringLiteral("拼箱 宁波到广州"), 1);
        // A remembered schedule is preselected when the dialog opens.
        util->AutoRepeatEnable = c.repeat;
        util->AutoRepeatTypeIndex = 1;
        util->AutoRepeatTimesIndex = 12;
        TfrmUpload dialog(*adapter);
        ASSERT_TRUE(MemberPath::showAndActivate(&dialog));
        ASSERT_EQ(dialog.cboRepeat->currentIndex(), c.repeat ? 1 : 0);
        ASSERT_EQ(MemberPath::focus(), dialog.txtContent);
        MemberPath::typeText(QStringLiteral("Draft typed not meant"));

        ASSERT_TRUE(tabTo(dialog.btnHistPopup));
        MemberPath::pressKey(Qt::Key_Space);
        ASSERT_TRUE(dialog.pnlPopup->isVisible());
        ASSERT_TRUE(tabTo(dialog.lstMessage));
        MemberPath::pressKey(Qt::Key_Down);
        MemberPath::pressKey(Qt::Key_Down);
        ASSERT_EQ(dialog.lstMessage->currentRow(), 1);
        MemberPath::pressKey(Qt::Key_Return);

        EXPECT_EQ(dialog.txtContent->toPlainText(), QStringLiteral("散货 上海到天津 20吨"));
        EXPECT_TRUE(dialog.rbGoods->isChecked());
        EXPECT_TRUE(dialog.pnlPopup->isVisible());
        EXPECT_EQ(MemberPath::focus(), dialog.lstMessage);
        MemberPath::pressKey(Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(dialog.txtContent->toPlainText(), QStringLiteral("散货 上海到天津 20吨"));
        EXPECT_TRUE(boxTexts().isEmpty()) << boxTexts().join('|').toStdString();
        EXPECT_FALSE(dialog.isPosting());
        EXPECT_TRUE(waitIdle(REQ_POST_DATA));
        EXPECT_EQ(requests(kUpload), 0);
        EXPECT_EQ(requests(kRepeat), 0);
        EXPECT_TRUE(env->state().messages().isEmpty());

        // What the member had typed is one undo away, from the list where the keyboard stayed.
        MemberPath::pressKey(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(dialog.txtContent->toPlainText(), QStringLiteral("Draft typed not meant"));
        EXPECT_EQ(MemberPath::focus(), dialog.lstMessage);
        // No draft left for the next case.
        dialog.txtContent->clear();
        dialog.reject();
    }
}

// The list ▼ opens, from the keyboard: it takes the keyboard at its first entry, or at the one it
// showed before it was folded; the arrow keys move; Enter takes the entry the focus band shows;
// Tab comes into the list right after ▼ and chooses the band's entry, and goes on to "发布";
// Escape folds the list and gives the keyboard back to ▼. Nothing is published.
TEST_F(PublishKeysTest, TheHistoryListOpenedByItsButtonWorksFromTheKeyboard) {
    using Keys = QList<std::pair<Qt::Key, Qt::KeyboardModifiers>>;
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const QString typed = QStringLiteral("typed, not meant");
    const QStringList entries = {QStringLiteral("车聘 司机一名"), QStringLiteral("散货 上海到天津"),
                                 QStringLiteral("拼箱 宁波到广州")};
    enum Where { List, Button, Publish };
    const struct {
        const char* name;
        Keys keys;  // from ▼, the list folded
        QString text;
        Where focus;
        bool open;
    } cases[] = {
        {"Space, Enter", {{Qt::Key_Space, none}, {Qt::Key_Return, none}}, entries[0], List, true},
        {"Space, Down, Enter",
         {{Qt::Key_Space, none}, {Qt::Key_Down, none}, {Qt::Key_Return, none}},
         entries[1],
         List,
         true},
        {"Space, Down, Down, Up, keypad Enter",
         {{Qt::Key_Space, none},
          {Qt::Key_Down, none},
          {Qt::Key_Down, none},
          {Qt::Key_Up, none},
          {Qt::Key_Enter, Qt::KeypadModifier}},
         entries[1],
         List,
         true},
        {"Space, Down, Ctrl+Space (the band's entry unchosen), Enter",
         {{Qt::Key_Space, none},
          {Qt::Key_Down, none},
          {Qt::Key_Space, ctrl},
          {Qt::Key_Return, none}},
         entries[1],
         List,
         true},
        {"Space, Shift+Tab, Tab, Enter",
         {{Qt::Key_Space, none}, {Qt::Key_Tab, shift}, {Qt::Key_Tab, none}, {Qt::Key_Return, none}},
         entries[0],
         List,
         true},
        {"Space, Down, Ctrl+Space, Shift+Tab, Tab (chooses the band's entry)",
         {{Qt::Key_Space, none},
          {Qt::Key_Down, none},
          {Qt::Key_Space, ctrl},
          {Qt::Key_Tab, shift},
          {Qt::Key_Tab, none}},
         typed,
         List,
         true},
        {"Space, Down, Escape, Space, Enter (the entry shown before)",
         {{Qt::Key_Space, none},
          {Qt::Key_Down, none},
          {Qt::Key_Escape, none},
          {Qt::Key_Space, none},
          {Qt::Key_Return, none}},
         entries[1],
         List,
         true},
        {"Space, Escape", {{Qt::Key_Space, none}, {Qt::Key_Escape, none}}, typed, Button, false},
        {"Space, Down, Tab, Shift+Tab (the list comes before 发布)",
         {{Qt::Key_Space, none}, {Qt::Key_Down, none}, {Qt::Key_Tab, none}, {Qt::Key_Tab, shift}},
         typed,
         List,
         true},
        {"Space, Tab", {{Qt::Key_Space, none}, {Qt::Key_Tab, none}}, typed, Publish, true},
        {"Tab (the list folded)", {{Qt::Key_Tab, none}}, typed, Publish, false},
    };
    logIn(0, AllRights);
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
        util->AddSelfPost(*entry, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TfrmUpload dialog(*adapter);
        ASSERT_TRUE(MemberPath::showAndActivate(&dialog));
        MemberPath::typeText(typed);
        ASSERT_TRUE(tabTo(dialog.btnHistPopup));
        for (const auto& [key, modifiers] : c.keys)
            MemberPath::pressKey(key, modifiers);

        EXPECT_EQ(dialog.txtContent->toPlainText(), c.text);
        QWidget* const expected[] = {dialog.lstMessage, dialog.btnHistPopup, dialog.btnMulti};
        EXPECT_EQ(MemberPath::focus(), expected[c.focus])
            << (MemberPath::focus() ? MemberPath::focus()->objectName().toStdString() : "none");
        EXPECT_EQ(dialog.pnlPopup->isVisible(), c.open);
        if (c.focus == List && c.text == typed) {
            // Come in with Tab: what the list shows with the keyboard is what it has chosen.
            ASSERT_NE(dialog.lstMessage->currentItem(), nullptr);
            EXPECT_EQ(dialog.lstMessage->currentRow(), 1);
            EXPECT_TRUE(dialog.lstMessage->currentItem()->isSelected());
        }
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_FALSE(dialog.isPosting());
        dialog.txtContent->clear();
        dialog.reject();
    }
    EXPECT_TRUE(waitIdle(REQ_POST_DATA));
    EXPECT_EQ(requests(kUpload), 0);
    EXPECT_TRUE(boxTexts().isEmpty()) << boxTexts().join('|').toStdString();
}

// An entry taken from the keyboard (▼, the arrows, Enter) leaves the keyboard in the list, or on
// ▼ once Escape folds it: Ctrl+Z from there gives back what the member had typed, and Ctrl+Shift+Z
// takes the entry again. Nothing else moves: the keyboard stays where it was, the list as it
// was, and nothing is published.
TEST_F(PublishKeysTest, UndoWorksWhereTheKeyboardTookTheHistoryEntry) {
    using Keys = QList<std::pair<Qt::Key, Qt::KeyboardModifiers>>;
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const QString typed = QStringLiteral("Draft typed not meant");
    const QString entry = QStringLiteral("散货 上海到天津 20吨");
    enum Where { List, Button };
    const Keys take = {{Qt::Key_Space, none}, {Qt::Key_Down, none}, {Qt::Key_Return, none}};
    const struct {
        const char* name;
        Keys keys;  // after ▼, Down, Enter took the entry
        QString text;
        Where focus;
    } cases[] = {
        {"Ctrl+Z in the list", {{Qt::Key_Z, ctrl}}, typed, List},
        {"Escape, Ctrl+Z on ▼", {{Qt::Key_Escape, none}, {Qt::Key_Z, ctrl}}, typed, Button},
        {"Ctrl+Z, Ctrl+Shift+Z in the list",
         {{Qt::Key_Z, ctrl}, {Qt::Key_Z, ctrl | Qt::ShiftModifier}},
         entry,
         List},
        {"Escape, Ctrl+Z, Ctrl+Shift+Z on ▼",
         {{Qt::Key_Escape, none}, {Qt::Key_Z, ctrl}, {Qt::Key_Z, ctrl | Qt::ShiftModifier}},
         entry,
         Button},
    };
    logIn(0, AllRights);
    util->AddSelfPost(entry, 2);
    util->AddSelfPost(QStringLiteral("拼箱 宁波到广州"), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TfrmUpload dialog(*adapter);
        ASSERT_TRUE(MemberPath::showAndActivate(&dialog));
        ASSERT_EQ(MemberPath::focus(), dialog.txtContent);
        MemberPath::typeText(typed);
        ASSERT_TRUE(tabTo(dialog.btnHistPopup));
        for (const auto& [key, modifiers] : take)
            MemberPath::pressKey(key, modifiers);
        ASSERT_EQ(dialog.txtContent->toPlainText(), entry);
        ASSERT_EQ(MemberPath::focus(), dialog.lstMessage);
        for (const auto& [key, modifiers] : c.keys)
            MemberPath::pressKey(key, modifiers);

        EXPECT_EQ(dialog.txtContent->toPlainText(), c.text);
        QWidget* const expected[] = {dialog.lstMessage, dialog.btnHistPopup};
        EXPECT_EQ(MemberPath::focus(), expected[c.focus])
            << (MemberPath::focus() ? MemberPath::focus()->objectName().toStdString() : "none");
        EXPECT_EQ(dialog.pnlPopup->isVisible(), c.focus == List);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_FALSE(dialog.isPosting());
        dialog.txtContent->clear();
        dialog.reject();
    }
    EXPECT_TRUE(waitIdle(REQ_POST_DATA));
    EXPECT_EQ(requests(kUpload), 0);
    EXPECT_TRUE(boxTexts().isEmpty()) << boxTexts().join('|').toStdString();
}

// Enter in the text's neighbours never publishes: not in the typed schedule's fields, not on a
// kind, not on a list; "发布" itself, focused, still publishes with Enter.
TEST_F(PublishKeysTest, EnterPublishesOnlyFromThePublishButton) {
    logIn(3, AllRights, QStringLiteral("admin"));
    TfrmUpload dialog(*adapter);
    ASSERT_TRUE(MemberPath::showAndActivate(&dialog));
    MemberPath::typeText(QStringLiteral("SH to BJ 5t"));
    dialog.chkUserDefine->setChecked(true);
    QWidget* const places[] = {dialog.rbBox,         dialog.cboRepeat, dialog.chkAutoRepeat,
                               dialog.chkUserDefine, dialog.editTime,  dialog.editRepeartNum};
    for (QWidget* place : places) {
        SCOPED_TRACE(place->objectName().toStdString());
        ASSERT_TRUE(tabTo(place));
        MemberPath::pressKey(Qt::Key_Return);
        MemberPath::pressKey(Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_FALSE(dialog.isPosting());
        EXPECT_TRUE(dialog.isVisible());
    }
    EXPECT_TRUE(waitIdle(REQ_POST_DATA));
    EXPECT_EQ(requests(kUpload), 0);
    EXPECT_TRUE(boxTexts().isEmpty()) << boxTexts().join('|').toStdString();

    dialog.chkUserDefine->setChecked(false);
    ASSERT_TRUE(tabTo(dialog.btnMulti));
    MemberPath::pressKey(Qt::Key_Return);
    ASSERT_TRUE(TestSupport::waitFor([&] { return !dialog.isPosting(); }));
    ASSERT_TRUE(waitIdle(REQ_POST_DATA));
    EXPECT_EQ(requests(kUpload), 1);
    dialog.reject();
}

// The outcome of a publish comes when the service answers, maybe while the member already types
// elsewhere: its box is one he did not ask for, and takes none of his typing. The box that refuses
// an empty text answers his own press of "发布".
TEST_F(PublishKeysTest, ThePublishOutcomeIsABoxTheMemberDidNotAskFor) {
    logIn(0, AllRights);
    TfrmUpload dialog(*adapter);
    ASSERT_TRUE(MemberPath::showAndActivate(&dialog));
    ASSERT_TRUE(tabTo(dialog.btnMulti));
    MemberPath::pressKey(Qt::Key_Space);
    ASSERT_EQ(BoxRecorder::count(), 1);
    EXPECT_EQ(BoxRecorder::boxes().last().request.text, QStringLiteral("发布内容不能为空"));
    EXPECT_FALSE(BoxRecorder::boxes().last().request.flags & MessageBoxService::Unasked);

    dialog.txtContent->setFocus();
    MemberPath::typeText(QStringLiteral("NB to SH 3t"));
    ASSERT_TRUE(tabTo(dialog.btnMulti));
    MemberPath::pressKey(Qt::Key_Space);
    ASSERT_TRUE(TestSupport::waitFor([&] { return !dialog.isPosting(); }));
    ASSERT_TRUE(BoxRecorder::waitForBoxes(2));
    EXPECT_EQ(BoxRecorder::boxes().last().request.text, QStringLiteral("NB to SH 3t"));
    EXPECT_TRUE(BoxRecorder::boxes().last().request.flags & MessageBoxService::Unasked);
    dialog.reject();
}

// Two schedules, the first ticked with the space bar: Enter in the list (or Return, or the keypad's
// Enter) deletes and deals nothing; Tab to "删除" and Enter deletes the ticked one alone.
TEST_F(PublishKeysTest, EnterInTheRepeatListDeletesNothing) {
    logIn(0, AllRights);
    addSchedules(2);
    TfrmUploadRepeatManager manager(*adapter, memberId);
    ASSERT_TRUE(MemberPath::showAndActivate(&manager));
    ASSERT_TRUE(waitIdle(REQ_GET_REPEAT_POST));
    ASSERT_TRUE(TestSupport::waitFor([&] { return manager.lv1->topLevelItemCount() == 2; }));
    const QList<int> before = manager.rowIds();

    ASSERT_TRUE(tabTo(manager.lv1));
    MemberPath::pressKey(Qt::Key_Down);
    MemberPath::pressKey(Qt::Key_Space);
    ASSERT_EQ(manager.lv1->topLevelItem(0)->checkState(0), Qt::Checked);
    ASSERT_EQ(manager.lv1->topLevelItem(1)->checkState(0), Qt::Unchecked);
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_Return, Qt::KeyboardModifiers()},
          std::pair{Qt::Key_Enter, Qt::KeyboardModifiers(Qt::KeypadModifier)}}) {
        MemberPath::pressKey(key, modifiers);
        EXPECT_TRUE(waitIdle(REQ_DEL_MULTI_REPEAT));
        EXPECT_EQ(requests(kDelete), 0);
        EXPECT_EQ(manager.rowIds(), before);
        EXPECT_TRUE(manager.isVisible());
    }
    EXPECT_EQ(env->state().repeatPosts(memberId).size(), 2);
    EXPECT_TRUE(boxTexts().isEmpty()) << boxTexts().join('|').toStdString();

    ASSERT_TRUE(tabTo(manager.btnDelete));
    MemberPath::pressKey(Qt::Key_Return);
    ASSERT_TRUE(waitIdle(REQ_DEL_MULTI_REPEAT));
    ASSERT_TRUE(TestSupport::waitFor([&] { return manager.lv1->topLevelItemCount() == 1; }));
    EXPECT_EQ(requests(kDelete), 1);
    EXPECT_EQ(manager.rowIds(), QList<int>{before[1]});
}

}  // namespace
