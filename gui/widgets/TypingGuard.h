#pragma once

#include <QObject>
#include <QtGlobal>

#include <functional>

class QApplication;
class QEvent;
class QWidget;

// A window the member did not open (a box that comes by itself: a login lost, a publish's
// outcome, a late copy, a repeat schedule's question, a worker's report) never takes the keys he
// types into another control:
// - While he types, it waits: it comes when he pauses (no key for kPauseMs), and what he types
//   meanwhile goes where he types it (waitForPause).
// - A key that still reaches it while his typing goes on (the program was too busy to see the
//   pause was none) goes on to the control he was typing in. Typing goes on while each key comes
//   less than kPauseMs after the one before, by the times the window system gave the keys, not
//   by when the program got round to them. Input-method text counts as typing and never answers
//   such a window.
// - A key typed within kNoticeMs of its showing, before he could have seen it, is still his
//   typing, after a pause too: it goes on to the control he was typing in.
// - After a pause, or a click into it, it is his: its keys (Enter, its buttons' letters) answer.
// A window his own answer opens (the login dialog after "是") is his from the first key.
// An application-wide filter; UI thread only.
class TypingGuard : public QObject {
    Q_OBJECT
public:
    // The pause after which a key is the member's answer, not the rest of what he was typing.
    static constexpr int kPauseMs = 1000;
    // How long after such a window showed a key is still taken for typing: the member has not
    // seen it yet.
    static constexpr int kNoticeMs = 500;
    // Milliseconds of a steady clock: when the program handles a key.
    using Clock = std::function<qint64()>;

    // Installs the filter on the application; a second call does nothing.
    static void install(QApplication& app);
    // The window (shown or not yet) came without the member asking for it.
    static void protect(QWidget* window);
    // Whether keys that reach the window still go on to where the member types (no pause or
    // click since it came).
    static bool isProtecting(const QWidget* window);
    // Returns once the member has not typed for kPauseMs; what he types meanwhile goes where he
    // types it. Events go on being handled while it waits.
    static void waitForPause();
    // Tests drive the clock; an empty one is the steady clock again. Forgets the last key.
    static void setClock(Clock clock);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};
