#include "core/SaveSchedule.h"

#include <QTimer>

#include <algorithm>

SaveSchedule::SaveSchedule(SaveFunction save, int quietMs, int longestMs, QObject* parent)
    : QObject(parent),
      mSave(std::move(save)),
      mQuietMs(quietMs),
      mLongestMs(std::max(quietMs, longestMs)),
      mTimer(new QTimer(this)) {
    mTimer->setSingleShot(true);
    connect(mTimer, &QTimer::timeout, this, &SaveSchedule::saveNow);
}

SaveSchedule::~SaveSchedule() = default;

void SaveSchedule::noteChange() {
    if (!mFirstChange.isValid())
        mFirstChange.start();
    const qint64 left = mLongestMs - mFirstChange.elapsed();
    const int delay = int(std::clamp<qint64>(left, 0, mQuietMs));
    // Near the longest wait the save keeps its time: a change does not push it back again.
    if (mTimer->isActive() && delay < mQuietMs && mTimer->remainingTime() <= delay)
        return;
    mTimer->start(delay);
}

bool SaveSchedule::flush() {
    if (!pending())
        return true;
    mTimer->stop();
    mFirstChange.invalidate();
    const bool ok = mSave();
    if (!ok && mRetryMs > 0) {
        // Still waiting: tried again later, and by a flush at the end.
        mFirstChange.start();
        mTimer->start(mRetryMs);
    }
    emit saved(ok);
    return ok;
}

void SaveSchedule::cancel() {
    mTimer->stop();
    mFirstChange.invalidate();
}

bool SaveSchedule::pending() const {
    return mFirstChange.isValid();
}

void SaveSchedule::saveNow() {
    flush();
}
