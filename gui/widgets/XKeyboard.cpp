#include "gui/widgets/XKeyboard.h"

#include "core/Log.h"

#include <QtGui/qguiapplication_platform.h>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QByteArray>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <deque>

namespace {

xcb_connection_t* xConnection() {
    const auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

QWindow* windowOf(xcb_window_t id) {
    for (QWindow* window : QGuiApplication::allWindows()) {
        if (window->handle() && xcb_window_t(window->winId()) == id)
            return window;
    }
    return nullptr;
}

// Whether Qt drops keys meant for the window: a modal dialog other than it, or one of its own
// dialogs, is open (as Qt judges modality; pop-ups take the keys themselves).
bool blocked(const QWindow* window) {
    const QWindow* modal = QGuiApplication::modalWindow();
    if (!window || !modal || window == modal || QApplication::activePopupWidget())
        return false;
    if (modal->isAncestorOf(window, QWindow::IncludeTransients))
        return false;
    return modal->modality() == Qt::ApplicationModal ||
           window->isAncestorOf(modal, QWindow::IncludeTransients);
}

class KeyHold : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t")
            return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        const uint8_t kind = event->response_type & 0x7f;
        if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE)
            return false;
        auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
        // Qt hands a key to the window it knows has the keyboard, else to the one X names.
        const QWindow* focus = QGuiApplication::focusWindow();
        const bool dropped = blocked(focus ? focus : windowOf(key->event));
        if ((event->response_type & 0x80) && mInFlight > 0) {
            // One of the held keys, handed on; held again if another dialog opened meanwhile
            // (and so are those after it).
            --mInFlight;
            if (!dropped && mHeld.empty()) {
                handOn();
                return false;
            }
        } else if (mHeld.empty() && mInFlight == 0 && !dropped) {
            return false;
        }
        if (mHeld.empty())
            writeLog(LogLevel::Info, "Keys",
                     "keys held for the window that takes the keyboard next (a dialog is opening)");
        mHeld.push_back(*key);
        handOn();
        return true;
    }

    // Sends the held keys to the window that has the keyboard, once it may take them, through X
    // (so Qt reads each as it reads any key, by its own time and modifiers); the next keys wait
    // until these came back.
    void handOn() {
        if (mHeld.empty() || mInFlight > 0)
            return;
        QWindow* to = QGuiApplication::focusWindow();
        xcb_connection_t* connection = xConnection();
        if (!to || !to->handle() || blocked(to) || !connection)
            return;
        const auto id = xcb_window_t(to->winId());
        for (xcb_key_press_event_t key : mHeld) {
            key.response_type &= 0x7f;  // X marks it as sent
            key.event = id;
            key.child = XCB_NONE;
            xcb_send_event(connection, false, id, XCB_EVENT_MASK_NO_EVENT,
                           reinterpret_cast<const char*>(&key));
            ++mInFlight;
        }
        mHeld.clear();
        xcb_flush(connection);
    }

    int held() const { return int(mHeld.size()) + mInFlight; }

private:
    std::deque<xcb_key_press_event_t> mHeld;
    int mInFlight = 0;
};

KeyHold* g_hold = nullptr;

}  // namespace

namespace XKeyboard {

void installHold(QApplication& app) {
    if (g_hold || !xConnection())
        return;
    g_hold = new KeyHold;
    app.installNativeEventFilter(g_hold);
    QObject::connect(&app, &QGuiApplication::focusWindowChanged, &app, [] { g_hold->handOn(); });
    QObject::connect(&app, &QObject::destroyed, [] {
        delete g_hold;
        g_hold = nullptr;
    });
}

bool holds(const QWidget* window) {
    xcb_connection_t* connection = xConnection();
    if (!connection || !window->windowHandle() || !window->windowHandle()->handle())
        return false;
    xcb_get_input_focus_reply_t* reply =
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    if (!reply)
        return false;
    const bool holds = reply->focus == xcb_window_t(window->winId());
    std::free(reply);
    return holds;
}

int heldKeys() {
    return g_hold ? g_hold->held() : 0;
}

}  // namespace XKeyboard
