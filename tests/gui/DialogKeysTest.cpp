// What Enter and typed keys do in dialogs and boxes, with the application set up as the program
// sets it up and keys sent to the focus widget: Enter presses a button only where the member
// means it (the focused button, or a default the dialog chose on purpose), and a box or window
// that came unasked takes none of the keys the member goes on typing.
#include "gui/DesktopServices.h"
#include "gui/widgets/TypingGuard.h"
#include "platform/MessageBoxService.h"
#include "tests/gui/MemberPath.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A dialog with one control of each kind and two buttons, the first of which deletes.
struct SampleDialog {
    SampleDialog() {
        auto* column = new QVBoxLayout(&dialog);
        list = new QListWidget(&dialog);
        list->addItems({QStringLiteral("一"), QStringLiteral("二")});
        tree = new QTreeWidget(&dialog);
        new QTreeWidgetItem(tree, {QStringLiteral("三")});
        line = new QLineEdit(&dialog);
        combo = new QComboBox(&dialog);
        combo->addItems({QStringLiteral("甲"), QStringLiteral("乙")});
        check = new QCheckBox(QStringLiteral("全选"), &dialog);
        radio = new QRadioButton(QStringLiteral("拼箱"), &dialog);
        remove = new QPushButton(QStringLiteral("删除"), &dialog);
        close = new QPushButton(QStringLiteral("关闭"), &dialog);
        for (QWidget* w :
             std::initializer_list<QWidget*>{list, tree, line, combo, check, radio, remove, close})
            column->addWidget(w);
        QObject::connect(remove, &QPushButton::clicked, [this] { pressed.append("删除"); });
        QObject::connect(close, &QPushButton::clicked, [this] { pressed.append("关闭"); });
    }
    QList<QWidget*> controls() const { return {list, tree, line, combo, check, radio}; }

    QDialog dialog;
    QListWidget* list;
    QTreeWidget* tree;
    QLineEdit* line;
    QComboBox* combo;
    QCheckBox* check;
    QRadioButton* radio;
    QPushButton* remove;
    QPushButton* close;
    QStringList pressed;
};

void pressEnters() {
    MemberPath::pressKey(Qt::Key_Return);
    MemberPath::pressKey(Qt::Key_Enter, Qt::KeypadModifier);
}

class DialogKeysTest : public ::testing::Test {
protected:
    void SetUp() override { MemberPath::setUpApplication(); }
};

// No button is a default unless the dialog says so: Enter in a list, a tree, a field, a combo box,
// a check box or a kind presses none; the focused button answers Enter; a default chosen on
// purpose answers it from the controls; a button kept from Enter on purpose stays so.
TEST_F(DialogKeysTest, EnterPressesTheFocusedButtonOrAChosenDefaultOnly) {
    const struct {
        const char* name;
        std::function<void(SampleDialog&)> prepare;
        QStringList fromControls;  // what Enter in each control presses
        QStringList fromDelete;    // what Enter on the focused "删除" presses
    } cases[] = {
        {"no default", [](SampleDialog&) {}, {}, {"删除", "删除"}},
        {"关闭 the default on purpose",
         [](SampleDialog& s) { s.close->setDefault(true); },
         {"关闭", "关闭"},
         {"删除", "删除"}},
        {"删除 kept from Enter", [](SampleDialog& s) { s.remove->setAutoDefault(false); }, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SampleDialog sample;
        c.prepare(sample);
        ASSERT_TRUE(MemberPath::showAndActivate(&sample.dialog));
        for (QWidget* control : sample.controls()) {
            SCOPED_TRACE(control->metaObject()->className());
            control->setFocus(Qt::TabFocusReason);
            ASSERT_EQ(MemberPath::focus(), control);
            sample.pressed.clear();
            pressEnters();
            EXPECT_EQ(sample.pressed, c.fromControls);
            EXPECT_TRUE(sample.dialog.isVisible());
        }
        sample.remove->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(MemberPath::focus(), sample.remove);
        sample.pressed.clear();
        pressEnters();
        EXPECT_EQ(sample.pressed, c.fromDelete);
        // The space bar presses the focused button, whatever Enter does.
        sample.pressed.clear();
        MemberPath::pressKey(Qt::Key_Space);
        EXPECT_EQ(sample.pressed, QStringList{"删除"});
    }
}

// A box shown as the program shows one; not modal, so that the test goes on while it is open.
std::unique_ptr<QMessageBox> openBox(int flags) {
    std::unique_ptr<QMessageBox> box(
        makeMessageBox({QStringLiteral("登录已失效，可能已在其他电脑上登录。\n是否重新登录？"),
                        QStringLiteral("提示"), flags}));
    box->setWindowModality(Qt::NonModal);
    return box;
}

// The member types in a window of the program when a box comes: what he goes on typing answers
// nothing; after a pause Enter (not a space or a letter) answers; a click is always his. A box he
// asked for answers at once.
TEST_F(DialogKeysTest, ABoxThatCameUnaskedAnswersOnlyAfterAPauseAndNeverToText) {
    const int question = MessageBoxService::YesNo | MessageBoxService::Warning;
    using Step = std::function<void()>;
    const Step typeOn = [] { MemberPath::typeText(QStringLiteral(" yn k")); };
    const Step enter = [] { MemberPath::pressKey(Qt::Key_Return); };
    const Step space = [] { MemberPath::pressKey(Qt::Key_Space); };
    const Step commit = [] { MemberPath::commitText(QStringLiteral("你好")); };
    const struct {
        const char* name;
        int flags;
        std::vector<Step> steps;
        bool answeredYes;
    } cases[] = {
        {"asked: the space answers", question, {space}, true},
        {"asked: Enter answers", question, {enter}, true},
        {"unasked: typing and Enter go on",
         question | MessageBoxService::Unasked,
         {typeOn, enter, typeOn},
         false},
        {"unasked: input-method text goes on, then Enter",
         question | MessageBoxService::Unasked,
         {commit, enter},
         false},
        {"unasked: after a pause, a space and letters",
         question | MessageBoxService::Unasked,
         {MemberPath::pause, space, [] { MemberPath::typeText(QStringLiteral("y")); }},
         false},
        {"unasked: after a pause, Enter",
         question | MessageBoxService::Unasked,
         {typeOn, MemberPath::pause, enter},
         true},
        {"unasked: a click into the box, then Enter",
         question | MessageBoxService::Unasked,
         {typeOn,
          [] {
              // Into the window that has the keyboard: the box, unless a key closed it.
              if (QWidget* window = QApplication::activeWindow())
                  QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(5, 5));
          },
          enter},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QPlainTextEdit writing;
        ASSERT_TRUE(MemberPath::showAndActivate(&writing));
        MemberPath::typeText(QStringLiteral("see you"));
        auto box = openBox(c.flags);
        ASSERT_TRUE(MemberPath::showAndActivate(box.get()));
        ASSERT_TRUE(box->isAncestorOf(MemberPath::focus()));
        for (const Step& step : c.steps)
            step();
        EXPECT_EQ(box->isVisible(), !c.answeredYes);
        EXPECT_EQ(box->clickedButton() == box->button(QMessageBox::Yes), c.answeredYes);
        EXPECT_EQ(box->clickedButton() == nullptr, !c.answeredYes);
        EXPECT_EQ(writing.toPlainText(), QStringLiteral("see you"));
    }
}

// A window the member did not open (the login dialog after such a box) takes none of the typing
// that goes on when it comes; after a pause, or once he clicked into it, it takes his keys.
TEST_F(DialogKeysTest, AWindowThatCameUnaskedTakesTheTypingOnlyAfterAPauseOrAClick) {
    const struct {
        const char* name;
        bool guarded;
        std::function<void(QLineEdit*)> before;  // after the typing that goes on
        QString field;
    } cases[] = {
        {"opened by the member", false, [](QLineEdit*) {}, QStringLiteral("abcpw")},
        {"unasked, no pause", true, [](QLineEdit*) {}, QString()},
        {"unasked, a pause", true, [](QLineEdit*) { MemberPath::pause(); }, QStringLiteral("pw")},
        {"unasked, a click into the field", true,
         [](QLineEdit* field) { QTest::mouseClick(field, Qt::LeftButton); }, QStringLiteral("pw")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QPlainTextEdit writing;
        ASSERT_TRUE(MemberPath::showAndActivate(&writing));
        MemberPath::typeText(QStringLiteral("see you"));
        QDialog login;
        auto* password = new QLineEdit(&login);
        (new QVBoxLayout(&login))->addWidget(password);
        if (c.guarded)
            TypingGuard::protect(&login);
        ASSERT_TRUE(MemberPath::showAndActivate(&login));
        ASSERT_EQ(MemberPath::focus(), password);
        MemberPath::typeText(QStringLiteral("abc"));
        EXPECT_EQ(TypingGuard::isProtecting(&login), c.guarded);
        c.before(password);
        MemberPath::typeText(QStringLiteral("pw"));
        EXPECT_EQ(password->text(), c.field);
        EXPECT_FALSE(TypingGuard::isProtecting(&login) && !c.field.isEmpty());
        EXPECT_EQ(writing.toPlainText(), QStringLiteral("see you"));
    }
}

}  // namespace
