// Keys pressed with Alt, Ctrl or Meta in the program's text fields: no letter of theirs lands in
// the text, while what the keys name (an Alt shortcut, select all, undo) still happens
// and AltGr-composed characters and input-method text still type.
#include "tests/gui/MemberPath.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace {

// One kind of text field: the name shown in the trace, a factory that makes a new widget, and a
// reader for the text it holds.
struct Field {
    const char* name;
    std::function<QWidget*()> make;
    std::function<QString(QWidget*)> text;
};

// Reads the text of whichever of the four kinds the widget is. For an editable combo box,
// currentText is what its edit field holds. Any other widget gives an empty string.
QString lineText(QWidget* w) {
    if (auto* line = qobject_cast<QLineEdit*>(w))
        return line->text();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
        return plain->toPlainText();
    if (auto* rich = qobject_cast<QTextEdit*>(w))
        return rich->toPlainText();
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return combo->currentText();
    return QString();
}

// A key with its text as the window system hands it over (QTest gives a letter key its text).
void pressWithText(const QString& text, Qt::KeyboardModifiers modifiers, int key = 0) {
    // Both events go straight to the focus widget with sendEvent, so they are handled before this
    // returns. The key code defaults to 0, which leaves the text as the only thing that says which
    // character came.
    QWidget* target = MemberPath::focus();
    ASSERT_NE(target, nullptr);
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(target, &press);
    QCoreApplication::sendEvent(target, &release);
}

}  // namespace

TEST(ModifiedKeyTextTest, AltCtrlOrMetaNeverTypeTheirLetterInAnyTextField) {
    MemberPath::setUpApplication();
    const Field fields[] = {
        {"line edit", [] { return new QLineEdit; }, lineText},
        {"plain text edit", [] { return new QPlainTextEdit; }, lineText},
        {"text edit", [] { return new QTextEdit; }, lineText},
        {"editable combo box",
         [] {
             auto* box = new QComboBox;
             box->setEditable(true);
             return box;
         },
         lineText},
    };
    // Each kind gets its own window, destroyed at the end of the pass, so nothing typed into one
    // field reaches the next.
    for (const Field& field : fields) {
        SCOPED_TRACE(field.name);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        QWidget* edit = field.make();
        column->addWidget(edit);
        ASSERT_TRUE(MemberPath::showAndActivate(&window));
        edit->setFocus();
        // The keys below go to the focus widget, so a wrong focus fails here rather than showing
        // up as a wrong text later.
        ASSERT_EQ(MemberPath::focus(), edit);

        MemberPath::typeText(QStringLiteral("ab"));
        // Alt, Alt+Shift, Meta and Ctrl+Alt with letters, Alt with a digit, and Alt with a Chinese
        // text and no key code: none of them may add to "ab".
        MemberPath::pressKey(Qt::Key_S, Qt::AltModifier);
        MemberPath::pressKey(Qt::Key_U, Qt::AltModifier);
        MemberPath::pressKey(Qt::Key_F, Qt::AltModifier | Qt::ShiftModifier);
        MemberPath::pressKey(Qt::Key_X, Qt::MetaModifier);
        MemberPath::pressKey(Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier);
        MemberPath::pressKey(Qt::Key_1, Qt::AltModifier);
        ASSERT_NO_FATAL_FAILURE(pressWithText(QStringLiteral("甲"), Qt::AltModifier));
        EXPECT_EQ(field.text(edit), QStringLiteral("ab"));

        // AltGr composes a character of its own; an input method commits its text.
        ASSERT_NO_FATAL_FAILURE(
            pressWithText(QStringLiteral("€"), Qt::GroupSwitchModifier, Qt::Key_E));
        MemberPath::commitText(QStringLiteral("运费"));
        // The € typed with AltGr and the committed text both follow "ab", giving "ab€运费".
        EXPECT_EQ(field.text(edit), QStringLiteral("ab€运费"));
    }
}

TEST(ModifiedKeyTextTest, TheKeysStillDoWhatTheyName) {
    MemberPath::setUpApplication();
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* edit = new QLineEdit;
    column->addWidget(edit);
    auto* save = new QAction(QStringLiteral("保存"), &window);
    save->setShortcut(Qt::ALT | Qt::Key_S);
    window.addAction(save);
    int saved = 0;
    QObject::connect(save, &QAction::triggered, [&] { ++saved; });
    ASSERT_TRUE(MemberPath::showAndActivate(&window));
    edit->setFocus();

    // After "abc" is typed, Alt+S must fire the shortcut once and leave the focus in the edit. A
    // single Ctrl+Z then undoes all three letters, leaving the edit empty.
    MemberPath::typeText(QStringLiteral("abc"));
    MemberPath::pressKey(Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(saved, 1) << "Alt+S did not reach the shortcut it names";
    EXPECT_EQ(MemberPath::focus(), edit);
    MemberPath::pressKey(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), QString());
    MemberPath::typeText(QStringLiteral("xyz"));
    // Ctrl+A selects the retyped "xyz". Home drops the selection and puts the cursor before the x,
    // so Delete removes only the x and leaves "yz".
    MemberPath::pressKey(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(edit->selectedText(), QStringLiteral("xyz"));
    MemberPath::pressKey(Qt::Key_Home);
    MemberPath::pressKey(Qt::Key_Delete);
    EXPECT_EQ(edit->text(), QStringLiteral("yz"));
}
