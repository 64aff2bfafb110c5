#include "core/LocalDataAutoSave.h"

#include "core/LocalDataStore.h"
#include "core/SaveSchedule.h"

#include <QCoreApplication>
#include <QEvent>

LocalDataAutoSave::LocalDataAutoSave(LocalDataStore& store, std::function<void()> collect,
                                     int quietMs, int longestMs, int retryMs, QObject* parent)
    : QObject(parent),
      mStore(store),
      mCollect(std::move(collect)),
      mSchedule(new SaveSchedule([this] { return look(); }, quietMs, longestMs, this)) {
    // Settings that could not be written (a full or read-only disk) are written once they can
    // be, also when the member touches nothing meanwhile.
    mSchedule->setRetryAfterFailure(retryMs);
}

LocalDataAutoSave::~LocalDataAutoSave() = default;

void LocalDataAutoSave::watchInput() {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

void LocalDataAutoSave::noteChange() {
    if (!mStopped)
        mSchedule->noteChange();
}

void LocalDataAutoSave::markSaved() {
    mSavedDigest = mStore.stateDigest();
}

void LocalDataAutoSave::stop() {
    mStopped = true;
    mSchedule->cancel();
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool LocalDataAutoSave::pending() const {
    return mSchedule->pending();
}

bool LocalDataAutoSave::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyRelease || type == QEvent::MouseButtonRelease)
        noteChange();
    return QObject::eventFilter(watched, event);
}

bool LocalDataAutoSave::look() {
    if (mCollect)
        mCollect();
    const QByteArray digest = mStore.stateDigest();
    // A failed save (here or elsewhere) leaves the file behind: it is written though the settings
    // came back to what was saved last.
    if (digest == mSavedDigest && !mStore.lastSaveFailed())
        return true;
    if (!mStore.SaveLocalData())
        return false;  // the previous file stays; tried again later and at the next change
    mSavedDigest = digest;
    ++mSaves;
    return true;
}
