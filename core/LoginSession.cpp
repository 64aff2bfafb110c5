/*
 * Numbers each login from a counter and records only the first refusal of the current session, all
 * under one lock; a refusal tagged with an older number or with 0 is ignored.
 */
#include "core/LoginSession.h"

bool LoginSession::isRefusal(qint32 code) {
    // "token is null", "token expire", "token invalid"
    return code == 201 || code == 202 || code == 203;
}

quint32 LoginSession::begin() {
    std::lock_guard guard(mLock);
    // Numbers start at 1, so 0 never names a session: after two logins current is 2, and
    // noteRefusal drops a refusal reported for session 1.
    mCurrent = ++mLastNumber;
    mLapsedSince = QDateTime();
    return mCurrent;
}

void LoginSession::end() {
    std::lock_guard guard(mLock);
    mCurrent = 0;
    mLapsedSince = QDateTime();
}

quint32 LoginSession::current() const {
    std::lock_guard guard(mLock);
    return mCurrent;
}

bool LoginSession::lapsed() const {
    std::lock_guard guard(mLock);
    return mLapsedSince.isValid();
}

QDateTime LoginSession::lapsedSince() const {
    std::lock_guard guard(mLock);
    return mLapsedSince;
}

bool LoginSession::noteRefusal(quint32 session, const QDateTime& at) {
    std::lock_guard guard(mLock);
    if (session == 0 || session != mCurrent || mLapsedSince.isValid())
        return false;
    mLapsedSince = at;
    return true;
}
