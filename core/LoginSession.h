#pragma once

#include <QDateTime>
#include <QtGlobal>

#include <mutex>

// The member's login as the service sees it: from a successful login until the log-out, and
// whether the service has stopped accepting it (the token expired, the same member logged in
// elsewhere, the service forgot its sessions). Every login is a session of its own, numbered; a
// request remembers the number it was made in, so a refusal of a request made with an earlier
// login's token never counts against a newer login.
//
// Threads: any thread (own lock). The feed's timer thread and the dispatcher's workers report
// refusals; the UI thread begins and ends sessions.
class LoginSession {
public:
    // The statuses of a request whose token the service no longer accepts.
    static bool isRefusal(qint32 code);

    // A login has succeeded (after the new token has been handed to the requests): a new
    // session, accepted by the service. Returns its number.
    quint32 begin();
    // The member has logged out: no session until the next login; refusals no longer count.
    void end();

    // The number of the current session; 0 before the first login and after a log-out.
    quint32 current() const;
    // The current session has been refused by the service.
    bool lapsed() const;
    // When the current session was first refused; null while it is accepted.
    QDateTime lapsedSince() const;

    // A request made in `session` was refused at `at`. True only for the first refusal of the
    // current session: that one is told to the member, later ones add nothing.
    bool noteRefusal(quint32 session, const QDateTime& at);

private:
    mutable std::mutex mLock;
    quint32 mLastNumber = 0;
    quint32 mCurrent = 0;
    QDateTime mLapsedSince;
};
