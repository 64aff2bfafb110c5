#pragma once

#include <QHash>
#include <QString>

// What the member typed for each contact of the chat window and has not sent, without widgets.
// The input shows the draft of the contact in view only: a text typed for one contact never goes
// to another after a change of contact. Kept for the window's life, one entry per contact at
// most (an empty text keeps none).
class ChatDrafts {
public:
    // The member leaves `from` with `typed` in the input and goes to `to`: `typed` is kept for
    // `from`, and what was kept for `to` comes back (empty when nothing was).
    QString switchPeer(const QString& from, const QString& typed, const QString& to);
    // Keeps `text` as the draft for `peer`; an empty text drops the draft.
    void keep(const QString& peer, const QString& text);
    // The draft for `peer`, taken out of the store (empty when there is none).
    QString take(const QString& peer);
    // Every contact's draft, for a window that takes over from this one.
    const QHash<QString, QString>& all() const { return mDrafts; }
    int size() const { return int(mDrafts.size()); }

private:
    QHash<QString, QString> mDrafts;
};
