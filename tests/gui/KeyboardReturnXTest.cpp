// Where the member's keys go after a box or dialog of the program closes, on a real X display with
// a window manager (scripts/x-display-run.sh starts Xvfb and openbox for this program): the
// application set up as the program sets it up, his window shown and activated by the window
// manager, and keys sent through X (xdotool, no window named) to whatever X gives the keyboard to.
// The test never activates or focuses a window itself: after the box or dialog closes, X's
// keyboard is back in his window, and his next keys (letters, and the window's own shortcut) land
// in the control he was typing in, none lost, in the order typed.
#include "gui/DesktopServices.h"
#include "gui/main/StartUp.h"
#include "gui/main/TFormAbout.h"
#include "gui/widgets/TypingGuard.h"
#include "platform/MessageBoxService.h"
#include "tests/gui/MemberPath.h"
#include "tests/support/TestSupport.h"

#include <QtGui/qguiapplication_platform.h>
#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

namespace {

constexpr int kBoundMs = 20000;

xcb_connection_t* programConnection() {
    const auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// What X itself says, asked on a connection of the test's own (the program's is Qt's).
class XProbe {
public:
    XProbe() : mConnection(xcb_connect(nullptr, nullptr)) {}
    ~XProbe() { xcb_disconnect(mConnection); }
    XProbe(const XProbe&) = delete;
    XProbe& operator=(const XProbe&) = delete;

    bool ok() const { return !xcb_connection_has_error(mConnection); }

    // The window X gives the keyboard to now.
    xcb_window_t focus() const {
        xcb_get_input_focus_reply_t* reply =
            xcb_get_input_focus_reply(mConnection, xcb_get_input_focus(mConnection), nullptr);
        if (!reply)
            return XCB_NONE;
        const xcb_window_t focus = reply->focus;
        std::free(reply);
        return focus;
    }

    // Whether X gives the keyboard to a window other than `window` (not to none, the root or
    // whatever the pointer is over, as between a focused window's going and the window manager's
    // choice of the next).
    bool focusOnAnotherWindow(xcb_window_t window) const {
        const xcb_window_t now = focus();
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(mConnection)).data->root;
        return now != window && now != XCB_NONE && now != XCB_INPUT_FOCUS_POINTER_ROOT &&
               now != root;
    }

    // Waits (bounded) until X gives the keyboard to `window`, reading X's focus events on this
    // connection only: the program's own events stay untouched meanwhile.
    bool waitForFocusOn(xcb_window_t window, int boundMs) {
        const uint32_t mask = XCB_EVENT_MASK_FOCUS_CHANGE;
        xcb_change_window_attributes(mConnection, window, XCB_CW_EVENT_MASK, &mask);
        QDeadlineTimer deadline(boundMs);
        while (focus() != window) {
            pollfd fd{xcb_get_file_descriptor(mConnection), POLLIN, 0};
            if (deadline.hasExpired() || ::poll(&fd, 1, int(deadline.remainingTime())) < 0)
                return false;
            while (xcb_generic_event_t* event = xcb_poll_for_event(mConnection))
                std::free(event);
        }
        return true;
    }

private:
    xcb_connection_t* mConnection;
};

// The member's keyboard: keys (X's names: "a", "Escape", "F5") pressed through X's test
// extension, to whichever window X gives the keyboard to, at a typist's pace.
class Keyboard {
public:
    void press(const QStringList& keys) {
        mDone = false;
        mProcess = std::make_unique<QProcess>();
        QObject::connect(mProcess.get(), &QProcess::finished, [this] { mDone = true; });
        QObject::connect(mProcess.get(), &QProcess::errorOccurred, [this] { mDone = true; });
        mProcess->start(
            QStringLiteral("xdotool"),
            QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")} +
                keys);
    }
    // The same while the program is busy (it handles no event until all the keys have gone out):
    // X hands every key to the window that has the keyboard as it comes.
    void pressWhileBusy(const QStringList& keys) {
        press(keys);
        mProcess->waitForFinished(kBoundMs);
    }
    // The keys have gone out (X queues them for the program).
    bool done() const { return mDone; }
    bool sent() const {
        return mDone && mProcess->exitStatus() == QProcess::NormalExit && mProcess->exitCode() == 0;
    }

private:
    std::unique_ptr<QProcess> mProcess;
    bool mDone = true;
};

// The window manager held back (stopped) for a while, as on a machine too busy to run it: once the
// box that has the keyboard goes, no one but the program gives it to a window. Let go at the end.
class WindowManagerHold {
public:
    WindowManagerHold() = default;
    ~WindowManagerHold() { release(); }
    WindowManagerHold(const WindowManagerHold&) = delete;
    WindowManagerHold& operator=(const WindowManagerHold&) = delete;

    bool hold() {
        const pid_t pid = pid_t(qEnvironmentVariableIntValue("TOVAN_WINDOW_MANAGER_PID"));
        if (pid <= 0 || ::kill(pid, SIGSTOP) != 0)
            return false;
        mHeld = pid;
        return true;
    }
    void release() {
        if (mHeld > 0)
            ::kill(mHeld, SIGCONT);
        mHeld = 0;
    }

private:
    pid_t mHeld = 0;
};

// The member's window: a text he types in, and a shortcut of the window (F5, as the board's
// refresh), which works only while the program knows the window is active.
struct MemberWindow {
    MemberWindow() {
        window.setWindowTitle(QStringLiteral("货源查询"));
        auto* column = new QVBoxLayout(&window);
        edit = new QLineEdit(&window);
        column->addWidget(edit);
        auto* refresh = new QAction(&window);
        refresh->setShortcut(QKeySequence(Qt::Key_F5));
        QObject::connect(refresh, &QAction::triggered, [this] { ++shortcuts; });
        window.addAction(refresh);
        window.resize(480, 200);
        edit->setFocus();
    }
    xcb_window_t id() const { return xcb_window_t(window.winId()); }

    QWidget window;
    QLineEdit* edit = nullptr;
    int shortcuts = 0;
};

class KeyboardReturnXTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartUp::setUpApplication(*qApp); }

    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName().toStdString(), "xcb")
            << "needs an X display with a window manager: run through scripts/x-display-run.sh";
        ASSERT_TRUE(probe.ok()) << "no X connection of the test's own";
    }

    void TearDown() override {
        // Nothing of a case stays open for the next.
        while (auto* modal = QApplication::activeModalWidget())
            modal->close();
    }

    // Where the keyboard is, for a failure's message.
    QString where(const MemberWindow& his) const {
        const QWidget* focus = QApplication::focusWidget();
        const QWidget* active = QApplication::activeWindow();
        return QStringLiteral(
                   "text \"%1\", shortcut taken %2 times; X's keyboard in 0x%3 (his "
                   "window 0x%4); the program's active window %5, focus %6")
            .arg(his.edit->text())
            .arg(his.shortcuts)
            .arg(probe.focus(), 0, 16)
            .arg(his.id(), 0, 16)
            .arg(QString::fromLatin1(active ? active->metaObject()->className() : "none"))
            .arg(QString::fromLatin1(focus ? focus->metaObject()->className() : "none"));
    }

    // His window, activated by the window manager as it shows (the test activates nothing), with
    // the keyboard in its text.
    bool showHisWindow(MemberWindow& his) {
        his.window.show();
        return TestSupport::waitFor(
            [&] {
                return probe.focus() == his.id() && QApplication::activeWindow() == &his.window &&
                       QApplication::focusWidget() == his.edit;
            },
            std::chrono::milliseconds(kBoundMs));
    }

    // He types, and waits until his keys are in (the step runs again on the next turn until so).
    MemberPath::Script& type(MemberPath::Script& script, const QStringList& keys) {
        return script.then([this, keys] { keyboard.press(keys); }).waitUntil([this] {
            return keyboard.done();
        });
    }

    // His keys after the dialog closed: the letters in his text after what was there, the
    // shortcut taken once, X's keyboard and the program's focus in his window.
    static bool backInHisText(const MemberWindow& his, const QString& text, xcb_window_t xFocus) {
        return his.edit->text() == text && his.shortcuts == 1 && xFocus == his.id() &&
               QApplication::activeWindow() == &his.window &&
               QApplication::focusWidget() == his.edit;
    }

    XProbe probe;
    Keyboard keyboard;
};

// How the program opens a window over his, and waits until it is answered; what it returns.
using Opener = std::function<int(QWidget* over)>;

int askBox(int flags) {
    return showMessageBox({QStringLiteral("发布信息已保存。"), QStringLiteral("提示"), flags});
}

struct AnswerCase {
    const char* what;
    Opener open;
    QStringList answer;       // his keys to it
    int result;               // what the program reads as his answer
    bool readsFirst = false;  // a box that came unasked: he reads it before he answers
    // The program is busy while he answers and types on: X has given all his keys to the box
    // before the program reads the first.
    bool programBusy = false;
    // The window manager is held back from the moment he answers until his keys are in.
    bool windowManagerHeld = false;
};

const AnswerCase kAnswerCases[] = {
    {"an information box closed by Escape",
     [](QWidget*) { return askBox(MessageBoxService::Ok | MessageBoxService::Information); },
     {QStringLiteral("Escape")},
     MessageBoxService::IdOk},
    {"an information box answered by Enter",
     [](QWidget*) { return askBox(MessageBoxService::Ok | MessageBoxService::Information); },
     {QStringLiteral("Return")},
     MessageBoxService::IdOk},
    {"a question answered by the letter of 否(N)",
     [](QWidget*) { return askBox(MessageBoxService::YesNo | MessageBoxService::Question); },
     {QStringLiteral("n")},
     MessageBoxService::IdNo},
    {"a question answered by Enter on 是(Y)",
     [](QWidget*) { return askBox(MessageBoxService::YesNo | MessageBoxService::Question); },
     {QStringLiteral("Return")},
     MessageBoxService::IdYes},
    {"the about box closed by Escape",
     [](QWidget* over) {
         TFormAbout about(over);
         return about.exec();
     },
     {QStringLiteral("Escape")},
     QDialog::Rejected},
    // It comes once he pauses in his typing, and the program gives the keyboard back to the
    // window he typed in when he has answered.
    {"a box that came unasked, answered by Enter",
     [](QWidget*) {
         return askBox(MessageBoxService::Ok | MessageBoxService::Information |
                       MessageBoxService::Unasked);
     },
     {QStringLiteral("Return")},
     MessageBoxService::IdOk,
     true},
    {"an information box closed by Escape while the program is busy",
     [](QWidget*) { return askBox(MessageBoxService::Ok | MessageBoxService::Information); },
     {QStringLiteral("Escape")},
     MessageBoxService::IdOk,
     false,
     true},
    {"a question answered by its letter while the program is busy",
     [](QWidget*) { return askBox(MessageBoxService::YesNo | MessageBoxService::Question); },
     {QStringLiteral("n")},
     MessageBoxService::IdNo,
     false,
     true},
    {"the about box closed by Escape while the program is busy",
     [](QWidget* over) {
         TFormAbout about(over);
         return about.exec();
     },
     {QStringLiteral("Escape")},
     QDialog::Rejected,
     false,
     true},
    {"an information box closed by Escape while the window manager is held back",
     [](QWidget*) { return askBox(MessageBoxService::Ok | MessageBoxService::Information); },
     {QStringLiteral("Escape")},
     MessageBoxService::IdOk,
     false,
     false,
     true},
    {"a question answered by its letter while the window manager is held back",
     [](QWidget*) { return askBox(MessageBoxService::YesNo | MessageBoxService::Question); },
     {QStringLiteral("n")},
     MessageBoxService::IdNo,
     false,
     false,
     true},
    {"the about box closed by Escape while the window manager is held back",
     [](QWidget* over) {
         TFormAbout about(over);
         return about.exec();
     },
     {QStringLiteral("Escape")},
     QDialog::Rejected,
     false,
     false,
     true},
};

// He types, the program opens a box or dialog over his window (the window manager gives it the
// keyboard), he answers it and types on: what he types next is in his text, also when the program
// was too busy to read his answer before X had given the box his next keys too.
TEST_F(KeyboardReturnXTest, AfterABoxOrDialogClosesHisNextKeysLandWhereHeTyped) {
    for (const AnswerCase& c : kAnswerCases) {
        SCOPED_TRACE(c.what);
        MemberWindow his;
        ASSERT_TRUE(showHisWindow(his)) << where(his).toStdString();
        WindowManagerHold windowManager;
        std::optional<int> result;
        QPointer<QWidget> opened;
        xcb_window_t box = XCB_NONE;
        QElapsedTimer shown;
        MemberPath::Script script;
        type(script, {QStringLiteral("a"), QStringLiteral("b")})
            .waitUntil([&] { return his.edit->text() == QStringLiteral("ab"); })
            .then(
                [&] { QTimer::singleShot(0, &his.window, [&] { result = c.open(&his.window); }); })
            // He answers once the window manager gave the window the keyboard.
            .waitUntil([&] {
                opened = QApplication::activeModalWidget();
                if (!opened || !opened->isVisible() || probe.focus() != opened->winId() ||
                    QApplication::activeWindow() != opened)
                    return false;
                box = xcb_window_t(opened->winId());
                shown.start();
                return true;
            })
            // A key typed before he could have read the box is still his typing.
            .waitUntil(
                [&] { return !c.readsFirst || shown.elapsed() > TypingGuard::kNoticeMs + 250; });
        const QStringList next{QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("F5")};
        if (c.programBusy) {
            script.then([&] { keyboard.pressWhileBusy(c.answer + next); });
        } else if (c.windowManagerHeld) {
            // He types on at once after his answer, at a typist's pace, while no window manager
            // gives the keyboard to a window again: the program does.
            script.then([&] { ASSERT_TRUE(windowManager.hold()) << "no window manager to hold"; });
            type(script, c.answer + next);
        } else {
            // He types on once the box has gone and X gives the keyboard to a window again.
            type(script, c.answer).waitUntil([&] {
                return result.has_value() && probe.focusOnAnotherWindow(box);
            });
            type(script, next);
        }
        script.waitUntil([&] {
            return result.has_value() && backInHisText(his, QStringLiteral("abcd"), probe.focus());
        });
        EXPECT_TRUE(script.run(kBoundMs))
            << "stuck at step " << script.stuckAt() << ": " << where(his).toStdString();
        EXPECT_TRUE(keyboard.sent());
        EXPECT_EQ(result.value_or(-1), c.result);
    }
}

// The program starts with a dialog it closes again at once (the login dialog of an automatic
// login), before the window manager shows it; meanwhile the window manager gave his window the
// keyboard. The window manager is held back while the dialog opens and closes, as on a busy
// machine: the program's own connection holds the X server. The program takes in the keyboard his
// window got while the dialog is open, and Qt hands it on to the dialog, which never takes it.
// His first keys go into his window's text and its shortcut works: the program knows the window X
// gives his keys to is active.
TEST_F(KeyboardReturnXTest, ADialogClosedBeforeTheWindowManagerShowedItLeavesHisWindowHisKeys) {
    xcb_connection_t* connection = programConnection();
    ASSERT_NE(connection, nullptr);
    MemberWindow his;
    his.window.show();
    xcb_flush(connection);
    // The window manager gives his window the keyboard; the program has not taken that in yet.
    ASSERT_TRUE(probe.waitForFocusOn(his.id(), kBoundMs)) << where(his).toStdString();

    xcb_grab_server(connection);
    // Modal for the whole program, as a dialog the program waits in (exec) is.
    auto* dialog = new TFormAbout(&his.window);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    // A round trip on the program's connection brings every event X sent before it in, the
    // keyboard his window got among them; the program takes them in while the dialog is open.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    QCoreApplication::processEvents();
    dialog->reject();
    delete dialog;
    xcb_ungrab_server(connection);
    xcb_flush(connection);

    MemberPath::Script script;
    type(script, {QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("F5")}).waitUntil([&] {
        return backInHisText(his, QStringLiteral("cd"), probe.focus());
    });
    EXPECT_TRUE(script.run(kBoundMs))
        << "stuck at step " << script.stuckAt() << ": " << where(his).toStdString();
    EXPECT_TRUE(keyboard.sent());
}

}  // namespace
