// What Enter and typed keys do in dialogs and boxes, with the application set up as the program
// sets it up and keys sent to the focus widget: Enter presses a button only where the member
// means it (the focused button, or a default the dialog chose on purpose), and a box or window
// that came unasked takes none of the keys the member goes on typing.
#include "gui/DesktopServices.h"
#include "gui/widgets/TypingGuard.h"
#include "platform/MessageBoxService.h"
#include "tests/gui/MemberPath.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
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
#include <QScopeGuard>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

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

// The member types in a window of the program when a box is there: a box he asked for answers at
// once, to its letters too; one that came unasked while he typed takes none of what he goes on
// typing, which goes on into his text (Enter, input-method text and a busy program's late keys
// included), and answers after a pause, to Enter or its own letters, or after a click.
TEST_F(DialogKeysTest, ABoxAnswersOnlyOnceItIsTheMembersAndTheTypingGoesOnIntoHisText) {
    const int question = MessageBoxService::YesNo | MessageBoxService::Warning;
    const int unasked = question | MessageBoxService::Unasked;
    using Step = std::function<void()>;
    const Step typeOn = [] { MemberPath::typeText(QStringLiteral(" yn k")); };
    const Step enter = [] { MemberPath::pressKey(Qt::Key_Return); };
    const Step space = [] { MemberPath::pressKey(Qt::Key_Space); };
    const Step commit = [] { MemberPath::commitText(QStringLiteral("你好")); };
    const Step busy = [] { MemberPath::programBusy(3 * TypingGuard::kPauseMs); };
    const Step click = [] {
        // Into the window that has the keyboard: the box, unless a key closed it.
        if (QWidget* window = QApplication::activeWindow())
            QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(5, 5));
    };
    const auto letter = [](const char* text) {
        return [text] { MemberPath::typeText(QString::fromLatin1(text)); };
    };
    const struct {
        const char* name;
        int flags;
        std::vector<Step> steps;
        QMessageBox::StandardButton answer;  // NoButton: not answered
        QString writing;                     // what his text holds then
    } cases[] = {
        {"asked: the space answers", question, {space}, QMessageBox::Yes, "see you"},
        {"asked: Enter answers", question, {enter}, QMessageBox::Yes, "see you"},
        {"asked: its letter answers", question, {letter("n")}, QMessageBox::No, "see you"},
        {"unasked: typing and Enter go on",
         unasked,
         {typeOn, enter, typeOn},
         QMessageBox::NoButton,
         "see you yn k\n yn k"},
        {"unasked: input-method text goes on, then Enter",
         unasked,
         {commit, enter},
         QMessageBox::NoButton,
         "see you你好\n"},
        {"unasked: the program busy, his typing goes on",
         unasked,
         {busy, typeOn, busy, enter},
         QMessageBox::NoButton,
         "see you yn k\n"},
        {"unasked: after a pause, its letter answers",
         unasked,
         {typeOn, MemberPath::pause, letter("n")},
         QMessageBox::No,
         "see you yn k"},
        {"unasked: after a pause, Enter answers",
         unasked,
         {typeOn, MemberPath::pause, enter},
         QMessageBox::Yes,
         "see you yn k"},
        {"unasked: a click into the box, then Enter",
         unasked,
         {typeOn, click, enter},
         QMessageBox::Yes,
         "see you yn k"},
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
        if (c.answer != QMessageBox::NoButton) {
            // A letter presses its button at once, as Enter does.
            QAbstractButton* answer = box->button(c.answer);
            EXPECT_TRUE(TestSupport::waitFor([&] { return box->clickedButton() == answer; }));
            EXPECT_FALSE(box->isVisible());
        } else {
            // No button was pressed, nor is about to be.
            EXPECT_EQ(box->clickedButton(), nullptr);
            for (const QAbstractButton* button : box->buttons())
                EXPECT_FALSE(button->isDown()) << button->text().toStdString();
            EXPECT_TRUE(box->isVisible());
        }
        EXPECT_EQ(writing.toPlainText(), c.writing);
    }
}

// A window the member did not open (a dialog such a box led to) takes none of the typing that
// goes on when it comes: that goes on into the text he typed in. After a pause, or once he
// clicked into it, it takes his keys. One he opened takes them at once.
TEST_F(DialogKeysTest, AWindowThatCameUnaskedTakesTheTypingOnlyAfterAPauseOrAClick) {
    const struct {
        const char* name;
        bool guarded;
        std::function<void(QLineEdit*)> before;  // after the typing that goes on
        QString field;
        QString writing;
    } cases[] = {
        {"opened by the member", false, [](QLineEdit*) {}, "abcpw", "see you"},
        {"unasked, no pause", true, [](QLineEdit*) {}, "", "see youabcpw"},
        {"unasked, a pause", true, [](QLineEdit*) { MemberPath::pause(); }, "pw", "see youabc"},
        {"unasked, a click into the field", true,
         [](QLineEdit* field) { QTest::mouseClick(field, Qt::LeftButton); }, "pw", "see youabc"},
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
        EXPECT_EQ(writing.toPlainText(), c.writing);
    }
}

// A box the program shows by itself (a worker's report, or one the program raises on its own)
// while the member types, 8 keys a second or through an input method, waits until he pauses:
// nothing he types goes astray, and then the box has the keyboard and his Enter answers it. When
// the program is too busy to see that his typing goes on, the box comes early, and what he types
// on still goes into his text, judged by the keys' own times.
TEST_F(DialogKeysTest, ABoxThatComesUnaskedWaitsForThePauseAndLosesNoKey) {
    enum class From { Worker, Program };
    const QString more = QStringLiteral("you at 8 yes no ok see you at 8 yes no");
    const QStringList words = {QStringLiteral("你好"), QStringLiteral("明天"),
                               QStringLiteral("八点"), QStringLiteral("见")};
    const struct {
        const char* name;
        From from;
        bool inputMethod;
        bool busy;
    } cases[] = {
        {"a worker's box, keys", From::Worker, false, false},
        {"a worker's box, an input method", From::Worker, true, false},
        {"the program's own box, keys", From::Program, false, false},
        {"the program's own box, an input method", From::Program, true, false},
        {"a worker's box, the program busy", From::Worker, false, true},
        {"the program's own box, the program busy", From::Program, false, true},
    };
    MessageBoxService::setSink(showMessageBox);
    const auto sinkBack = qScopeGuard([] { MessageBoxService::setSink({}); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QPlainTextEdit writing;
        ASSERT_TRUE(MemberPath::showAndActivate(&writing));
        int result = 0;
        bool boxWhileTyping = false;
        const auto box = [] {
            return qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        };
        const auto hasKeyboard = [box] {
            return box() && box()->isAncestorOf(MemberPath::focus());
        };
        const auto ask = [&result, from = c.from] {
            const QString text = QStringLiteral("信息已提交，请稍后查看。");
            const int flags = MessageBoxService::YesNo | MessageBoxService::Question;
            const auto answered = [&result](int answer) { result = answer; };
            if (from == From::Worker) {
                std::thread([&] {
                    MessageBoxService::showThen(text, QStringLiteral("提示"), flags, answered);
                }).join();
            } else {
                QMetaObject::invokeMethod(
                    qApp,
                    [=] {
                        MessageBoxService::showThen(text, QStringLiteral("提示"),
                                                    flags | MessageBoxService::Unasked, answered);
                    },
                    Qt::QueuedConnection);
            }
        };
        MemberPath::Script member;
        member.type(QStringLiteral("ok see ")).then(ask);
        if (c.busy) {
            // The program takes in no key for a while: it sees a pause the member never made.
            member.then([] { MemberPath::programBusy(2 * TypingGuard::kPauseMs); })
                .waitUntil(hasKeyboard);
        }
        // Before each key or text of his: has a box come while he types?
        const QStringList pieces = c.inputMethod ? words : more.split(QString());
        for (const QString& piece : pieces) {
            if (piece.isEmpty())
                continue;
            member.then([&, piece, im = c.inputMethod] {
                boxWhileTyping = boxWhileTyping || box() != nullptr;
                im ? MemberPath::commitText(piece) : MemberPath::typeText(piece);
            });
        }
        // After his pause the box comes; he reads it, then answers.
        member.then(MemberPath::pause)
            .waitUntil(hasKeyboard)
            .then(MemberPath::pause)
            .then([] { MemberPath::pressKey(Qt::Key_Return); })
            .waitUntil([&] { return result != 0; });
        ASSERT_TRUE(member.run()) << "stuck at step " << member.stuckAt();
        if (!c.busy) {
            EXPECT_FALSE(boxWhileTyping);
        }
        EXPECT_EQ(result, int(MessageBoxService::IdYes));
        EXPECT_EQ(writing.toPlainText(),
                  QStringLiteral("ok see ") + (c.inputMethod ? words.join(QString()) : more));
    }
}

}  // namespace
