// Where the keyboard goes when a window of the program leaves, with the application set up as the
// program sets it up and the member's keys sent to whatever has the keyboard: the rule itself,
// a dialog closing by itself, the keys that wait meanwhile, a window stepping aside for a box
// and the keys typed on meanwhile.
#include "gui/widgets/KeyboardReturn.h"
#include "gui/widgets/TypingGuard.h"
#include "gui/widgets/WindowForward.h"
#include "tests/gui/MemberPath.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A window with the one field the member types in.
struct FieldWindow {
    explicit FieldWindow(QWidget* owner = nullptr, bool dialog = false)
        : window(dialog ? new QDialog(owner) : new QWidget(owner, owner ? Qt::Window : Qt::Widget)),
          field(new QLineEdit(window.get())) {
        (new QVBoxLayout(window.get()))->addWidget(field);
    }
    std::unique_ptr<QWidget> window;
    QLineEdit* field;
};

// The main window, a chat window and a window owning a dialog, as the member has them open.
class KeyboardReturnTest : public ::testing::Test {
protected:
    void SetUp() override {
        MemberPath::setUpApplication();
        main.setCentralWidget(mainField);
        main.resize(400, 300);
    }
    void TearDown() override { QApplication::processEvents(); }

    // The member clicks into the window's field and types there.
    void typeIn(QWidget* window, QLineEdit* field, const QString& text) {
        ASSERT_TRUE(MemberPath::showAndActivate(window));
        field->setFocus(Qt::MouseFocusReason);
        ASSERT_EQ(MemberPath::focus(), field);
        MemberPath::typeText(text);
    }

    bool activeIs(const QWidget* window) {
        return TestSupport::waitFor([window] { return QApplication::activeWindow() == window; });
    }

    QMainWindow main;
    QLineEdit* mainField = new QLineEdit;
    FieldWindow chat;
    FieldWindow other;
};

// The rule, for every state the windows can be in when one leaves: the window the member typed
// in while it shows and no modal dialog blocks it (else that dialog), the one he typed in before
// when that is the leaving one, else the leaving one's owner, else the main window; a window
// stepping aside keeps its place.
TEST_F(KeyboardReturnTest, OneRuleForWhereTheKeyboardGoes) {
    enum Expect { Chat, Owner, Main, Modal, None };
    struct Case {
        const char* name;
        bool typedInDialog;  // else in the chat window
        bool chatShows;
        bool owned;      // the leaving dialog belongs to the other window
        bool modalOver;  // an application-modal dialog shows
        bool chatAway;   // the chat window stepped aside for a box
        bool mainShows;
        bool mainActive;  // the main window took the keyboard meanwhile
        Expect expected;
    };
    const Case cases[] = {
        {"typed in the chat window, which shows", false, true, true, false, false, true, false,
         Chat},
        {"the chat window closed meanwhile", false, false, true, false, false, true, false, Owner},
        {"a modal dialog blocks the chat window", false, true, true, true, false, true, false,
         Modal},
        {"typed in the dialog that leaves, after the chat window", true, true, true, false, false,
         true, false, Chat},
        {"typed in the dialog that leaves, the chat window closed meanwhile", true, false, true,
         false, false, true, false, Owner},
        {"no owner, the chat window closed", false, false, false, false, false, true, false, Main},
        {"nothing else shows", false, false, false, false, false, false, false, None},
        {"the chat window stepped aside", false, false, true, false, true, true, true, Chat},
        {"the main window took the keyboard meanwhile", false, true, true, false, false, true, true,
         Main},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FieldWindow dialog(c.owned ? other.window.get() : nullptr, true);
        if (c.owned)
            other.window->show();
        if (c.mainShows)
            main.show();
        ASSERT_NO_FATAL_FAILURE(typeIn(chat.window.get(), chat.field, QStringLiteral("hi")));
        if (c.typedInDialog) {
            ASSERT_NO_FATAL_FAILURE(
                typeIn(dialog.window.get(), dialog.field, QStringLiteral("ok")));
        } else {
            dialog.window->show();
        }
        QDialog modal(&main);
        if (c.modalOver) {
            modal.setWindowModality(Qt::ApplicationModal);
            modal.show();
        }
        if (c.mainActive) {
            ASSERT_TRUE(MemberPath::showAndActivate(&main));
        }
        if (c.chatAway)
            KeyboardReturn::stepAside(chat.window.get());
        else if (!c.chatShows)
            chat.window->hide();
        dialog.window->hide();
        const QWidget* expected[] = {chat.window.get(), other.window.get(), &main, &modal, nullptr};
        EXPECT_EQ(KeyboardReturn::target(dialog.window.get()), expected[c.expected]);
        if (c.chatAway)
            KeyboardReturn::comeBack(chat.window.get());
        modal.hide();
        other.window->hide();
        main.hide();
        // The keyboard goes where it belongs after them, before the next case begins.
        QApplication::processEvents();
    }
}

// A dialog of the program that closes by itself (the login dialog of an automatic login) after
// the member went on typing in the chat window: the keyboard goes back there, and the keys he
// types on go into his text.
TEST_F(KeyboardReturnTest, AfterADialogClosesByItselfTheKeyboardIsBackWhereHeTyped) {
    main.show();
    ASSERT_NO_FATAL_FAILURE(typeIn(chat.window.get(), chat.field, QStringLiteral("see ")));
    QDialog login(&main);
    login.show();
    ASSERT_TRUE(activeIs(&login));
    login.accept();
    ASSERT_TRUE(activeIs(chat.window.get())) << "the keyboard is not back in the chat window";
    MemberPath::typeText(QStringLiteral("you"));
    EXPECT_EQ(chat.field->text(), QStringLiteral("see you"));
}

// Keys the window system had sent to a box just answered wait and go, in the order typed, to the
// window the member typed in, also when no window of the program takes the keyboard by itself;
// a key typed after them comes after them.
TEST_F(KeyboardReturnTest, KeysSentToAnAnsweredBoxGoInOrderWhereHeTyped) {
    ASSERT_NO_FATAL_FAILURE(typeIn(chat.window.get(), chat.field, QStringLiteral("at ")));
    QDialog box(chat.window.get());
    auto* field = new QLineEdit(&box);
    box.show();
    ASSERT_TRUE(activeIs(&box));
    field->setFocus();
    ASSERT_EQ(MemberPath::focus(), field);
    box.accept();
    // He types on at once: the window system had sent the keys to the box.
    MemberPath::typeText(QStringLiteral("8 o"));
    EXPECT_EQ(field->text(), QString());
    ASSERT_TRUE(activeIs(chat.window.get())) << "no window took the keys that waited";
    ASSERT_TRUE(TestSupport::waitFor([] { return KeyboardReturn::waitingKeys() == 0; }));
    MemberPath::typeText(QStringLiteral("'clock"));
    EXPECT_EQ(chat.field->text(), QStringLiteral("at 8 o'clock"));
}

// A window steps aside for a box that came without his asking while he typed in it: what he
// types on before he could have read the box waits for the window and follows his text there
// once it is back; his answer after a pause is the box's, not held behind those keys.
TEST_F(KeyboardReturnTest, TypingOnWhileHisWindowStepsAsideWaitsForItAndTheBoxTakesHisAnswer) {
    main.show();
    ASSERT_NO_FATAL_FAILURE(typeIn(chat.window.get(), chat.field, QStringLiteral("ab")));
    QDialog box(&main);
    box.setWindowModality(Qt::ApplicationModal);
    auto* answer = new QLineEdit(&box);
    TypingGuard::protect(&box);
    KeyboardReturn::stepAside(chat.window.get());
    box.show();
    ASSERT_TRUE(activeIs(&box));
    ASSERT_EQ(MemberPath::focus(), answer);

    MemberPath::typeText(QStringLiteral("cd"));
    EXPECT_EQ(answer->text(), QString()) << "the box took keys typed before he could read it";
    MemberPath::pause();
    MemberPath::typeText(QStringLiteral("y"));
    EXPECT_EQ(answer->text(), QStringLiteral("y")) << "his answer waited behind his typing";

    box.accept();
    KeyboardReturn::comeBack(chat.window.get());
    ASSERT_TRUE(activeIs(chat.window.get()));
    ASSERT_TRUE(TestSupport::waitFor([] { return KeyboardReturn::waitingKeys() == 0; }));
    EXPECT_EQ(chat.field->text(), QStringLiteral("abcd"));
}

// The window brought forward from inside a modal dialog gets the keyboard once the dialog ends.
TEST_F(KeyboardReturnTest, AWindowAskedForFromADialogHasTheKeyboardWhenItEnds) {
    ASSERT_TRUE(MemberPath::showAndActivate(&main));
    QDialog settings(&main);
    settings.setModal(true);
    settings.show();
    ASSERT_TRUE(activeIs(&settings));
    chat.window->show();
    WindowForward::bringForward(chat.window.get());
    settings.reject();
    ASSERT_TRUE(activeIs(chat.window.get()));
    chat.field->setFocus();
    MemberPath::typeText(QStringLiteral("hi"));
    EXPECT_EQ(chat.field->text(), QStringLiteral("hi"));
}

}  // namespace
