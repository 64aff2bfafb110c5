/*
 * Sends every message box to the UI thread. On that thread the box is shown at once through the
 * installed sink. From any other thread it is queued to the application object with Unasked added.
 * Without a sink, the text goes to the debug output and the default button's result is returned.
 */
#include "platform/MessageBoxService.h"

#include "platform/DebugOutput.h"

#include <QCoreApplication>
#include <QThread>

#include <mutex>

namespace {

std::mutex g_sinkMutex;
MessageBoxService::Sink g_sink;

// With no application object yet, the calling thread counts as the UI thread, so boxes raised
// during early start-up are handled synchronously.
bool onUiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app == nullptr || QThread::currentThread() == app->thread();
}

// Shows the box; runs on the UI thread only.
int showNow(const MessageBoxRequest& request) {
    // The sink is copied under the lock and called outside it, so a sink that runs a modal box
    // does not hold the mutex while it waits.
    MessageBoxService::Sink sink;
    {
        std::lock_guard lock(g_sinkMutex);
        sink = g_sink;
    }
    if (sink)
        return sink(request);
    DebugOutput::write(QStringLiteral("message box [%1]: %2").arg(request.caption, request.text));
    return MessageBoxService::defaultResult(request.flags);
}

void queueToUiThread(MessageBoxRequest request, std::function<void(int)> then) {
    // What a worker reports comes when it comes, not when the member asked.
    request.flags |= MessageBoxService::Unasked;
    // Posted to the application object, which lives on the UI thread, so the lambda runs there
    // from the event loop. It owns its own copies of the request and the continuation.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [request = std::move(request), then = std::move(then)] {
            const int result = showNow(request);
            if (then)
                then(result);
        },
        Qt::QueuedConnection);
}

}  // namespace

void MessageBoxService::setSink(Sink sink) {
    std::lock_guard lock(g_sinkMutex);
    g_sink = std::move(sink);
}

int MessageBoxService::show(const QString& text, const QString& caption, int flags) {
    MessageBoxRequest request{text, caption, flags};
    if (onUiThread())
        return showNow(request);
    queueToUiThread(std::move(request), {});
    // The worker gets IdOk without the member having answered yet.
    return IdOk;
}

void MessageBoxService::showThen(const QString& text, const QString& caption, int flags,
                                 std::function<void(int result)> then) {
    MessageBoxRequest request{text, caption, flags};
    if (!onUiThread()) {
        queueToUiThread(std::move(request), std::move(then));
        return;
    }
    const int result = showNow(request);
    if (then)
        then(result);
}

int MessageBoxService::defaultResult(int flags) {
    return (flags & ButtonMask) == YesNo ? IdYes : IdOk;
}
