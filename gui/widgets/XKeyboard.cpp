#include "gui/widgets/XKeyboard.h"

#include "core/Log.h"
#include "gui/widgets/KeyboardReturn.h"

#include <QtGui/qguiapplication_platform.h>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QByteArray>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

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

// The screen's root window.
xcb_window_t rootOf(xcb_connection_t* connection) {
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

// The window manager's own window (where it puts the keyboard while it picks a window).
xcb_window_t managerWindow(xcb_connection_t* connection) {
    static xcb_atom_t check = XCB_ATOM_NONE;
    if (check == XCB_ATOM_NONE) {
        static const char kName[] = "_NET_SUPPORTING_WM_CHECK";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, true, sizeof kName - 1, kName), nullptr);
        if (!atom)
            return XCB_NONE;
        check = atom->atom;
        std::free(atom);
        if (check == XCB_ATOM_NONE)
            return XCB_NONE;
    }
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, false, rootOf(connection), check, XCB_ATOM_WINDOW, 0, 1),
        nullptr);
    if (!reply)
        return XCB_NONE;
    xcb_window_t manager = XCB_NONE;
    if (xcb_get_property_value_length(reply) == int(sizeof manager))
        std::memcpy(&manager, xcb_get_property_value(reply), sizeof manager);
    std::free(reply);
    return manager;
}

// Whether `outer` is `window` or a window it lies in (the window manager's frame around it).
bool encloses(xcb_connection_t* connection, xcb_window_t outer, xcb_window_t window) {
    const xcb_window_t root = rootOf(connection);
    for (int depth = 0; window != XCB_NONE && window != root && depth < 8; ++depth) {
        if (window == outer)
            return true;
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
        if (!tree)
            return false;
        window = tree->parent;
        std::free(tree);
    }
    return false;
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

QByteArray bytesOf(const xcb_key_press_event_t& key) {
    return QByteArray(reinterpret_cast<const char*>(&key), sizeof key);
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
        const bool waiting = KeyboardReturn::holdsKeys();
        if ((event->response_type & 0x80) && mSent > 0) {
            // One of the held keys, handed on; held again if another dialog opened meanwhile
            // (and so are those after it).
            --mSent;
            return !KeyboardReturn::cameBack(bytesOf(*key), dropped);
        }
        if (!waiting && !dropped)
            return false;
        if (!waiting)
            writeLog(LogLevel::Info, "Keys",
                     "keys held for the window that takes the keyboard next (a dialog is opening)");
        KeyboardReturn::waitNative(bytesOf(*key));
        return true;
    }

    // Keys sent back through X: each comes back once.
    int mSent = 0;
};

KeyHold* g_hold = nullptr;

}  // namespace

namespace XKeyboard {

void installHold(QApplication& app) {
    if (g_hold || !xConnection())
        return;
    g_hold = new KeyHold;
    app.installNativeEventFilter(g_hold);
    QObject::connect(&app, &QGuiApplication::focusWindowChanged, &app,
                     [] { KeyboardReturn::handOn(); });
    QObject::connect(&app, &QObject::destroyed, [] {
        delete g_hold;
        g_hold = nullptr;
    });
}

bool holds(const QWidget* window) {
    xcb_connection_t* connection = xConnection();
    if (!connection || !window || !window->windowHandle() || !window->windowHandle()->handle())
        return false;
    xcb_get_input_focus_reply_t* reply =
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    if (!reply)
        return false;
    const bool holds = reply->focus == xcb_window_t(window->winId());
    std::free(reply);
    return holds;
}

void takeKeyboard(QWidget* window) {
    xcb_connection_t* connection = xConnection();
    const QWindow* handle = window->windowHandle();
    if (!connection || !handle || QGuiApplication::focusWindow() == handle || !holds(window))
        return;
    // Sent to the program itself (no event mask: to the window's own client), as X would have
    // sent it had the keyboard moved.
    xcb_focus_in_event_t focusIn{};
    focusIn.response_type = XCB_FOCUS_IN;
    focusIn.detail = XCB_NOTIFY_DETAIL_NONLINEAR;
    focusIn.event = xcb_window_t(window->winId());
    focusIn.mode = XCB_NOTIFY_MODE_NORMAL;
    xcb_send_event(connection, false, focusIn.event, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&focusIn));
    xcb_flush(connection);
}

void catchKeyboard(QWidget* window, const QWidget* leaving) {
    xcb_connection_t* connection = xConnection();
    const QWindow* handle = window ? window->windowHandle() : nullptr;
    if (!connection || !handle || !handle->handle() || !window->isVisible())
        return;
    xcb_get_input_focus_reply_t* reply =
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    if (!reply)
        return;
    const xcb_window_t focus = reply->focus;
    std::free(reply);
    const xcb_window_t id = xcb_window_t(window->winId());
    if (focus == id)
        return;
    const QWindow* gone = leaving ? leaving->windowHandle() : nullptr;
    const bool nowhere = focus == XCB_NONE || focus == XCB_INPUT_FOCUS_POINTER_ROOT ||
                         focus == rootOf(connection) || focus == managerWindow(connection) ||
                         (gone && gone->handle() && encloses(connection, focus, gone->winId()));
    if (!nowhere)
        return;
    // Revert to the parent: should this window go too, X gives the keyboard to none rather than
    // to whatever the pointer is over.
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, id, XCB_CURRENT_TIME);
    xcb_flush(connection);
}

bool sendKey(QWidget* window, const QByteArray& bytes) {
    xcb_connection_t* connection = xConnection();
    if (!connection || !g_hold || !window->windowHandle() ||
        bytes.size() != int(sizeof(xcb_key_press_event_t)))
        return false;
    xcb_key_press_event_t key;
    std::memcpy(&key, bytes.constData(), sizeof key);
    const auto id = xcb_window_t(window->winId());
    key.response_type &= 0x7f;  // X marks it as sent
    key.event = id;
    key.child = XCB_NONE;
    xcb_send_event(connection, false, id, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&key));
    xcb_flush(connection);
    ++g_hold->mSent;
    return true;
}

}  // namespace XKeyboard
