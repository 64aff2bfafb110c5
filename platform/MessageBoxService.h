#pragma once

#include <QString>

#include <functional>

struct MessageBoxRequest {
    QString text;
    QString caption;
    int flags = 0;
};

// Message boxes, shown only on the UI thread. The widget layer installs the sink that actually
// shows a box; tests install one that records. A worker thread never shows a box and never waits
// for one: it uses showThen(), and the UI thread shows the box and then runs the continuation.
class MessageBoxService {
public:
    // Flags combine one button set and one icon, as the system message box's flags did.
    enum Button { Ok = 0, OkCancel = 1, YesNo = 4 };
    enum Icon { NoIcon = 0, Error = 0x10, Question = 0x20, Warning = 0x30, Information = 0x40 };
    enum Result { IdOk = 1, IdCancel = 2, IdYes = 6, IdNo = 7 };
    static constexpr int ButtonMask = 0x0F;
    static constexpr int IconMask = 0xF0;
    // Added to the flags of a box the member did not ask for (an outcome that arrives later, a
    // lost login, a question of a check): it must not take keys he was typing elsewhere. A box a
    // worker thread asks for is one of them.
    static constexpr int Unasked = 0x100;

    // Shows the box and returns the button chosen (a Result).
    using Sink = std::function<int(const MessageBoxRequest&)>;

    // Installs the sink (an empty one restores the default: the text goes to the debug output
    // and the default button's result is returned).
    static void setSink(Sink sink);

    // On the UI thread: shows the box and returns the result. On any other thread it does not
    // wait: the box is queued to the UI thread (as one the member did not ask for) and IdOk is
    // returned at once, so a worker that needs the answer must use showThen().
    static int show(const QString& text, const QString& caption, int flags);

    // From any thread: the UI thread shows the box and then runs `then(result)` on the UI thread.
    // Called on the UI thread, both happen before it returns; from a worker, the box counts as
    // unasked.
    static void showThen(const QString& text, const QString& caption, int flags,
                         std::function<void(int result)> then = {});

    // The result of the box's default (first) button: IdYes for YesNo, otherwise IdOk.
    static int defaultResult(int flags);
};

// A button set and an icon combine into flags without mixing enumeration types.
constexpr int operator|(MessageBoxService::Button button, MessageBoxService::Icon icon) {
    return int(button) | int(icon);
}
constexpr int operator|(MessageBoxService::Icon icon, MessageBoxService::Button button) {
    return int(icon) | int(button);
}
