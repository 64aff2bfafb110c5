#pragma once

#include <QString>

// The freight message a chat was opened about, still to be quoted before the first text to its
// poster, without widgets. Only the poster's side of the conversation settles it: the first
// text sent to him (quoted or not: the window quotes a message once a day per poster), or a
// message from him, which shows the conversation has started. A message from anybody else
// leaves the quote pending, so the poster still learns which freight the first text is about.
class FreightQuote {
public:
    // A chat about a freight message with `poster`: quote it before the next text to him.
    void arm(const QString& poster);
    // Whether the quote still waits for the first text to `name`.
    bool pendingFor(const QString& name) const;
    // The member sends a text to `name`: true when the quote is due before it. Either way, the
    // poster's quote is settled by his first text.
    bool sendingTo(const QString& name);
    // A chat message from `user` arrived.
    void messageFrom(const QString& user);

private:
    QString mPoster;
    bool mPending = false;
};
