/*
 * Records each message box asked for through the sink, with whether it was asked on the
 * application's thread, and answers it with a chosen button or the box's default. install() must
 * run before boxes are recorded; it empties the list and resets the answer.
 */
#include "tests/gui/BoxRecorder.h"

#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <mutex>

namespace {
std::mutex g_lock;
QList<BoxRecorder::Box> g_boxes;
// 0 stands for each box's default result.
std::atomic<int> g_answer{0};
}  // namespace

void BoxRecorder::install() {
    clear();
    g_answer = 0;
    MessageBoxService::setSink([](const MessageBoxRequest& request) {
        // With no application object, every box counts as off the UI thread.
        const bool onUi = QCoreApplication::instance() &&
                          QThread::currentThread() == QCoreApplication::instance()->thread();
        {
            std::lock_guard<std::mutex> guard(g_lock);
            g_boxes.append({request, onUi});
        }
        // Read once per box, so a setAnswer() from another thread applies from the next box on.
        const int answer = g_answer.load();
        return answer != 0 ? answer : MessageBoxService::defaultResult(request.flags);
    });
}

QList<BoxRecorder::Box> BoxRecorder::boxes() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_boxes;
}

int BoxRecorder::count() {
    std::lock_guard<std::mutex> guard(g_lock);
    return int(g_boxes.size());
}

void BoxRecorder::clear() {
    std::lock_guard<std::mutex> guard(g_lock);
    g_boxes.clear();
}

void BoxRecorder::setAnswer(int result) {
    g_answer = result;
}

bool BoxRecorder::waitForBoxes(int n) {
    // Counts at least n, so boxes beyond n still satisfy the wait.
    return TestSupport::waitFor([n] { return count() >= n; });
}
