/*
 * A one-shot flag tied to a poster: arm sets it for a non-empty name, and sendingTo or a message
 * from that poster clears it.
 */
#include "gui/chat/FreightQuote.h"

void FreightQuote::arm(const QString& poster) {
    mPoster = poster;
    mPending = !poster.isEmpty();
}

bool FreightQuote::pendingFor(const QString& name) const {
    return mPending && name == mPoster;
}

bool FreightQuote::sendingTo(const QString& name) {
    if (!pendingFor(name))
        return false;
    mPending = false;
    return true;
}

void FreightQuote::messageFrom(const QString& user) {
    if (user == mPoster)
        mPending = false;
}
