#include "gui/main/NoticeQueue.h"

#include "gui/main/TfrmNotify.h"

#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

NoticeQueue::NoticeQueue(QWidget* host) : QObject(host), mHost(host) {}

NoticeQueue::~NoticeQueue() {
    if (mCurrent) {
        mCurrent->disconnect(this);
        // A window of its own is not a child of the host: it goes with the queue.
        if (!mCurrent->parentWidget())
            delete mCurrent.data();
    }
}

TfrmNotify* NoticeQueue::current() const {
    return mCurrent.data();
}

bool NoticeQueue::usesToasts() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void NoticeQueue::push(const QString& text) {
    mPending.append(text);
    if (!mCurrent)
        showNext();
}

void NoticeQueue::showNext() {
    if (mCurrent || mPending.isEmpty())
        return;
    auto* notice = new TfrmNotify(mPending.takeFirst(), usesToasts() ? mHost : nullptr);
    mCurrent = notice;
    connect(notice, &TfrmNotify::closed, this, [this] {
        mCurrent = nullptr;
        // After the closing window has gone, so the next one takes its place.
        QTimer::singleShot(0, this, &NoticeQueue::showNext);
    });
    notice->present();
}
