#pragma once

#include <QObject>
#include <QtGlobal>

#include <functional>

class QApplication;
class QKeyEvent;
class QWidget;

// A window the member did not open (a box that comes by itself: a login lost, a publish's
// outcome, a late copy, a repeat schedule's question; or the window such a box leads to) does not
// act on the keys he was typing elsewhere when it appeared, and nothing he types goes into it by
// accident. While his typing goes on (each key less than kPauseMs after the one before) the keys
// that reach such a window are dropped; a pause, or a click into the window, ends that. A box of
// that kind never takes a key that types text (a space, a letter, a digit): it answers Enter,
// Escape, Tab and the arrow keys after a pause, and the mouse. Input-method text counts as typing.
// An application-wide filter; UI thread only.
class TypingGuard : public QObject {
    Q_OBJECT
public:
    // The pause after which a key is the member's answer, not the rest of what he was typing.
    static constexpr int kPauseMs = 1000;
    // Milliseconds of a steady clock.
    using Clock = std::function<qint64()>;

    // Installs the filter on the application; a second call does nothing.
    static void install(QApplication& app);
    // The window (shown or not yet) came without the member asking for it.
    static void protect(QWidget* window);
    // Whether the window still drops the member's typing (no pause or click since it came).
    static bool isProtecting(const QWidget* window);
    // Tests drive the clock; an empty one is the steady clock again. Forgets the last key.
    static void setClock(Clock clock);
    // Whether the key types text into a field (no Ctrl, Alt or Meta; a printable character).
    static bool typesText(const QKeyEvent& key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};
