/*
 * Turns each request result into an answering or silent state, changing it under the lock only
 * when the result flips it.
 */
#include "core/ServiceWatch.h"

#include "core/ErrorDisplay.h"

bool ServiceWatch::noteResult(qint32 code, const QDateTime& at) {
    const bool answered = !ErrorDisplay::isTransportFailure(code);
    std::lock_guard guard(mLock);
    if (answered == mState.answering)
        return false;
    mState.answering = answered;
    mState.silentSince = answered ? QDateTime() : at;
    return true;
}

ServiceWatch::State ServiceWatch::state() const {
    std::lock_guard guard(mLock);
    return mState;
}
