/*
 * Stores at most one draft per peer in a hash: switching peers keeps the typed text for the peer
 * left, then hands back and removes the other peer's draft.
 */
#include "gui/chat/ChatDrafts.h"

QString ChatDrafts::switchPeer(const QString& from, const QString& typed, const QString& to) {
    if (from == to)
        return typed;
    keep(from, typed);
    return take(to);
}

void ChatDrafts::keep(const QString& peer, const QString& text) {
    if (text.isEmpty())
        mDrafts.remove(peer);
    else
        mDrafts.insert(peer, text);
}

QString ChatDrafts::take(const QString& peer) {
    return mDrafts.take(peer);
}
