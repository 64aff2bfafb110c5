// The member's keys at the edges of a box that comes unasked, with the application set up as the
// program sets it up, the real box and keys sent to the focus widget: typed in the instant it
// appears, typed at once after he answered it, typed slowly or through an input method while it
// waits for his pause. Every box that can come unasked, over every kind of control he types in.
#include "gui/DesktopServices.h"
#include "gui/board/SearchBox.h"
#include "gui/publish/PublishTexts.h"
#include "gui/widgets/TypingGuard.h"
#include "platform/MessageBoxService.h"
#include "tests/gui/MemberPath.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

// The boxes that come without the member asking, as the program asks for them.
struct UnaskedBox {
    const char* name;
    QString text;
    int flags;
    bool fromWorker;  // a worker thread asks; the box comes on the window's thread
};

std::vector<UnaskedBox> unaskedBoxes() {
    const int question = MessageBoxService::YesNo | MessageBoxService::Information;
    const int info = MessageBoxService::Ok | MessageBoxService::Information;
    return {
        {"the login lapsed (taken over on another computer)",
         QStringLiteral("登录已失效，可能已在其他电脑上登录。\n是否重新登录？"),
         MessageBoxService::YesNo | MessageBoxService::Warning | MessageBoxService::Unasked, false},
        {"a late copy", PublishTexts::lateCopyText(QStringLiteral("上海到北京 9米 求车")),
         info | MessageBoxService::Unasked, false},
        {"a repeat schedule's question",
         QStringLiteral("上一条信息的重复发布已经停止，是否重新开始？"),
         question | MessageBoxService::Unasked, false},
        {"a worker's report", QStringLiteral("信息已提交，请稍后查看。"), info, true},
    };
}

bool hasButtons(const UnaskedBox& box, int buttons) {
    return (box.flags & MessageBoxService::ButtonMask) == buttons;
}

// The controls the member may be typing in when such a box comes.
struct Control {
    const char* name;
    std::function<QWidget*(QWidget* window)> make;
};

std::vector<Control> controls() {
    return {
        {"the chat input", [](QWidget* w) { return new QPlainTextEdit(w); }},
        {"信息内容", [](QWidget* w) { return new QPlainTextEdit(w); }},
        {"the search field", [](QWidget* w) { return new SearchBox(w); }},
        {"a login field", [](QWidget* w) { return new QLineEdit(w); }},
    };
}

QString textOf(const QWidget* control) {
    if (const auto* memo = qobject_cast<const QPlainTextEdit*>(control))
        return memo->toPlainText();
    if (const auto* combo = qobject_cast<const QComboBox*>(control))
        return combo->currentText();
    if (const auto* field = qobject_cast<const QLineEdit*>(control))
        return field->text();
    return {};
}

// A window of the program with the one control the member types in, which has the keyboard.
struct TypingWindow {
    explicit TypingWindow(const Control& kind) {
        control = kind.make(&window);
        (new QVBoxLayout(&window))->addWidget(control);
    }
    bool show() {
        if (!MemberPath::showAndActivate(&window))
            return false;
        control->setFocus(Qt::OtherFocusReason);
        return MemberPath::focus() == control;
    }
    QString text() const { return textOf(control); }

    QWidget window;
    QWidget* control;
};

QMessageBox* boxOnScreen() {
    return qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
}

bool boxHasKeyboard() {
    QMessageBox* box = boxOnScreen();
    return box && box->isAncestorOf(MemberPath::focus());
}

// The program asks for the box as it does: from a worker, or on its own thread from the event
// loop. `answered` gets the answer; `then` runs with it (what the answer opens).
void askFor(const UnaskedBox& box, int* answered, std::function<void(int)> then = {}) {
    auto done = [answered, then = std::move(then)](int result) {
        *answered = result;
        if (then)
            then(result);
    };
    if (box.fromWorker) {
        std::thread([&box, done] {
            MessageBoxService::showThen(box.text, QStringLiteral("提示"), box.flags, done);
        }).join();
        return;
    }
    QMetaObject::invokeMethod(
        qApp,
        [text = box.text, flags = box.flags, done] {
            MessageBoxService::showThen(text, QStringLiteral("提示"), flags, done);
        },
        Qt::QueuedConnection);
}

class BoxEdgesTest : public ::testing::Test {
protected:
    void SetUp() override {
        MemberPath::setUpApplication();
        MessageBoxService::setSink(showMessageBox);
    }
    void TearDown() override { MessageBoxService::setSink({}); }
};

// After the member answered a box that came unasked — by its letter (否 N, 是 Y), Enter or
// Escape — he types on at once: every key reaches the window the keyboard goes to. That is the
// control he typed in; after "是" to the lapsed login, the login dialog it opens, from the first
// key (Ctrl+A over the name offered, his password).
TEST_F(BoxEdgesTest, AfterTheAnswerEveryKeyReachesTheWindowTheKeyboardGoesTo) {
    struct Answer {
        const char* name;
        std::function<void()> press;
        int buttons;  // the boxes it answers
        int result;
    };
    const Answer answers[] = {
        {"否 by its letter", [] { MemberPath::typeText(QStringLiteral("n")); },
         MessageBoxService::YesNo, MessageBoxService::IdNo},
        {"是 by its letter", [] { MemberPath::typeText(QStringLiteral("y")); },
         MessageBoxService::YesNo, MessageBoxService::IdYes},
        {"Enter", [] { MemberPath::pressKey(Qt::Key_Return); }, MessageBoxService::Ok,
         MessageBoxService::IdOk},
        {"Escape", [] { MemberPath::pressKey(Qt::Key_Escape); }, MessageBoxService::YesNo,
         MessageBoxService::IdNo},
    };
    for (const UnaskedBox& box : unaskedBoxes()) {
        for (const Control& kind : controls()) {
            for (const Answer& answer : answers) {
                if (!hasButtons(box, answer.buttons))
                    continue;
                SCOPED_TRACE(std::string(box.name) + ", " + kind.name + ", " + answer.name);
                TypingWindow typing(kind);
                ASSERT_TRUE(typing.show());
                MemberPath::typeText(QStringLiteral("see you "));
                // 是 to the lapsed login opens the login dialog, the name offered in its field.
                const bool opensLogin = answer.result == MessageBoxService::IdYes;
                std::unique_ptr<QDialog> login;
                QPointer<QLineEdit> password;
                const auto openLogin = [&](int result) {
                    if (result != MessageBoxService::IdYes)
                        return;
                    login = std::make_unique<QDialog>(&typing.window);
                    password = new QLineEdit(QStringLiteral("member"), login.get());
                    (new QVBoxLayout(login.get()))->addWidget(password);
                    login->setModal(true);
                    login->show();
                };
                int result = 0;
                MemberPath::Script member;
                member.then(MemberPath::pause)
                    .then([&] { askFor(box, &result, openLogin); })
                    .waitUntil(boxHasKeyboard)
                    .then(MemberPath::pause)  // he reads it
                    .then(answer.press);
                // At once, 8 keys a second, one a turn.
                if (opensLogin) {
                    member.then([] { MemberPath::pressKey(Qt::Key_A, Qt::ControlModifier); })
                        .type(QStringLiteral("pw9"));
                } else {
                    member.type(QStringLiteral("at 8"));
                }
                member.waitUntil([&] { return result != 0; });
                ASSERT_TRUE(member.run()) << "stuck at step " << member.stuckAt();
                EXPECT_EQ(result, answer.result);
                if (opensLogin) {
                    ASSERT_TRUE(password);
                    EXPECT_EQ(password->text(), QStringLiteral("pw9"));
                    EXPECT_EQ(typing.text(), QStringLiteral("see you "));
                } else {
                    EXPECT_EQ(typing.text(), QStringLiteral("see you at 8"));
                }
            }
        }
    }
}

// The member pauses (long enough for the box to come) and types on within a moment of it
// appearing, before he can have seen it: none of it answers the box — not the space, not a
// letter of its buttons — and all of it goes on into his text. Once he has seen it, it is his.
TEST_F(BoxEdgesTest, KeysTypedAsTheBoxAppearsGoOnIntoHisText) {
    for (const UnaskedBox& box : unaskedBoxes()) {
        for (const Control& kind : controls()) {
            SCOPED_TRACE(std::string(box.name) + ", " + kind.name);
            TypingWindow typing(kind);
            ASSERT_TRUE(typing.show());
            int result = 0;
            bool answeredEarly = false;
            MemberPath::Script member;
            member.type(QStringLiteral("truck 9"))
                .then([&] { askFor(box, &result); })
                .then(MemberPath::pause)
                .waitUntil(boxHasKeyboard);
            for (const QChar ch : QStringLiteral("m yes no ok ")) {
                member.then([&, ch] {
                    answeredEarly = answeredEarly || result != 0;
                    MemberPath::typeText(QString(ch));
                });
            }
            member.then([&] { answeredEarly = answeredEarly || result != 0; })
                .waitUntil(boxHasKeyboard)
                .then(MemberPath::pause)
                .then([] { MemberPath::pressKey(Qt::Key_Return); })
                .waitUntil([&] { return result != 0; });
            ASSERT_TRUE(member.run()) << "stuck at step " << member.stuckAt();
            EXPECT_FALSE(answeredEarly);
            EXPECT_EQ(result, hasButtons(box, MessageBoxService::YesNo)
                                  ? int(MessageBoxService::IdYes)
                                  : int(MessageBoxService::IdOk));
            EXPECT_EQ(typing.text(), QStringLiteral("truck 9m yes no ok "));
        }
    }
}

// The member types nothing for `ms`; the program, waiting for his pause, looks meanwhile (it
// looks every few hundredths of a second: the wait gives it the time, which a busy machine may
// stretch; a test of a sound guard passes either way).
void timePasses(int ms) {
    MemberPath::idle(ms);
    QTest::qWait(120);
}

// A slow typist (400-900 ms between keys) and a member composing Chinese through an input method
// for several seconds are typing all along: a box that comes unasked waits until they pause, and
// all they type goes into their text.
TEST_F(BoxEdgesTest, ASlowTypistOrAnInputMethodKeepsTheBoxWaitingUntilThePause) {
    const std::vector<int> gaps = {400, 650, 900, 520, 780, 430, 870};
    const QString slowText = QStringLiteral("see you at 8");
    const QStringList composing = {
        "n",       "ni",       "nih",        "niha",        "nihao",
        "nihao m", "nihao mi", "nihao ming", "nihao mingt", "nihao mingtian"};
    const QString committed = QStringLiteral("你好明天");
    enum class Way { Slowly, InputMethod };
    for (const Way way : {Way::Slowly, Way::InputMethod}) {
        for (const UnaskedBox& box : unaskedBoxes()) {
            for (const Control& kind : controls()) {
                SCOPED_TRACE(std::string(way == Way::Slowly ? "slowly, " : "input method, ") +
                             box.name + ", " + kind.name);
                TypingWindow typing(kind);
                ASSERT_TRUE(typing.show());
                int result = 0;
                bool boxWhileTyping = false;
                MemberPath::Script member;
                member.type(QStringLiteral("ok ")).then([&] { askFor(box, &result); });
                const auto step = [&](std::function<void(int gap)> act, int gap) {
                    // Between his keys the program has time to look for a pause.
                    member.then([gap] { timePasses(gap); }).then([&, act] {
                        boxWhileTyping = boxWhileTyping || boxOnScreen() != nullptr;
                        act(0);
                    });
                };
                if (way == Way::Slowly) {
                    for (int i = 0; i < slowText.size(); ++i) {
                        step([ch = slowText[i]](int gap) { MemberPath::typeKeyAfter(ch, gap); },
                             gaps[size_t(i) % gaps.size()]);
                    }
                } else {
                    for (int i = 0; i < composing.size(); ++i) {
                        step([text = composing[i]](int gap) { MemberPath::composeText(text, gap); },
                             gaps[size_t(i) % gaps.size()]);
                    }
                    step([committed](int) { MemberPath::commitText(committed); }, 0);
                }
                member.then(MemberPath::pause)
                    .waitUntil(boxHasKeyboard)
                    .then(MemberPath::pause)
                    .then([] { MemberPath::pressKey(Qt::Key_Return); })
                    .waitUntil([&] { return result != 0; });
                ASSERT_TRUE(member.run()) << "stuck at step " << member.stuckAt();
                EXPECT_FALSE(boxWhileTyping);
                EXPECT_EQ(typing.text(),
                          QStringLiteral("ok ") + (way == Way::Slowly ? slowText : committed));
            }
        }
    }
}

// X counts key times in 32 bits of milliseconds, which wrap to 0 after 49.7 days: typing that
// goes on across the wrap is still typing (a box that came takes none of it), and a pause across
// it is still a pause (the box is his).
TEST_F(BoxEdgesTest, AWrappedKeyTimeIsHarmless) {
    const struct {
        const char* name;
        bool pause;
        QString writing;
        QMessageBox::StandardButton answer;  // NoButton: not answered
    } cases[] = {
        {"typing goes on across the wrap", false, "see you yn k yn k yn k yn k",
         QMessageBox::NoButton},
        {"a pause across the wrap", true, "see you", QMessageBox::Yes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QPlainTextEdit writing;
        ASSERT_TRUE(MemberPath::showAndActivate(&writing));
        // The next keys come 1.4 s before X's clock wraps.
        MemberPath::setWindowSystemClock(0xffffffffU - 1400);
        MemberPath::typeText(QStringLiteral("see you"));
        std::unique_ptr<QMessageBox> box(makeMessageBox(
            {QStringLiteral("登录已失效，可能已在其他电脑上登录。\n是否重新登录？"),
             QStringLiteral("提示"),
             MessageBoxService::YesNo | MessageBoxService::Warning | MessageBoxService::Unasked}));
        box->setWindowModality(Qt::NonModal);
        ASSERT_TRUE(MemberPath::showAndActivate(box.get()));
        if (c.pause) {
            MemberPath::pause();
            MemberPath::pressKey(Qt::Key_Return);
        } else {
            // 2.5 s of typing: the clock wraps after the first second, long after the box came.
            MemberPath::typeText(QStringLiteral(" yn k yn k yn k yn k"));
        }
        if (c.answer != QMessageBox::NoButton) {
            EXPECT_EQ(box->clickedButton(), box->button(c.answer));
        } else {
            EXPECT_EQ(box->clickedButton(), nullptr);
            EXPECT_TRUE(box->isVisible());
        }
        EXPECT_EQ(writing.toPlainText(), c.writing);
    }
}

}  // namespace
