#include "core/LocalDataAutoSave.h"

#include "core/LocalDataStore.h"
#include "core/SaveSchedule.h"

#include <QCoreApplication>
#include <QEvent>

LocalDataAutoSave::LocalDataAutoSave(LocalDataStore& store, std::function<void()> collect,
                                     int quietMs, int longestMs, QObject* parent)
    : QObject(parent),
      mStore(store),
      mCollect(std::move(collect)),
      mSchedule(new SaveSchedule([this] { return look(); }, quietMs, longestMs, this)) {}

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
    if (digest == mSavedDigest)
        return true;
    if (!mStore.SaveLocalData())
        return false;  // the previous file stays; the next change tries again
    mSavedDigest = digest;
    ++mSaves;
    return true;
}
