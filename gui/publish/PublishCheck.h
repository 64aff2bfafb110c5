#pragma once

#include "webapi/Webapi_getSelfMsgs.h"

#include <QList>
#include <QString>

// One publication of the publish dialog, from the press of "发布" to its outcome, without a
// screen. A publish that ended without an answer (Webapi_postData::IsUnanswered) may have been
// published all the same, so it is never "not sent": the member's newest own messages are read
// and the text looked for among them. A service that did not answer in time may still be storing
// the message, so a check that does not find it soon after proves nothing: the messages are read
// again, several times, and only when the last check (well after the service could still be
// working on the upload) does not find the text, or when that check fails too and the member has
// been told so, may the text be sent again without a second thought.
class PublishCheck {
public:
    enum class State {
        Idle,      // nothing under way: "发布" may be pressed
        Posting,   // the publish request runs
        Checking,  // the publish got no answer: the newest own messages are being read
        Waiting,   // the publish got no answer and is not found yet: the next check is due later
    };

    enum class Outcome {
        Published,     // the service confirmed it
        Found,         // no answer, but the text is among the newest messages: published
        Refused,       // the service said no (its box has been shown): the text may go again
        Unanswered,    // no answer: read the newest own messages soon
        NotYetFound,   // not among the newest yet (or the check failed): read them again later
        NotPublished,  // the last check did not find it: the text may go again
        Unconfirmed,   // the last check failed as well: whether it went out is not known
    };

    // How many times the newest own messages are read before a text not found counts as not
    // published (at least one).
    explicit PublishCheck(int checks = 1);

    // The member pressed "发布": the text and kind as they go out, and the newest id a copy of
    // the text had before (0: none, or not known). Only a copy above it is this publication.
    // Starts afresh, also when an earlier publication was still waiting for its next check.
    void sent(const QString& text, int type, qint32 after = 0);
    // The publish ended with `status`; `newId` is the new message's id from a confirming reply.
    Outcome publishEnded(qint32 status, qint32 newId);
    // A check of the newest own messages goes out (the state is Waiting before).
    void checkStarted();
    // The check of the newest own messages ended with `status` and, for 0, their list.
    Outcome checkEnded(qint32 status, const QList<SelfMsg>& newest);

    State state() const { return mState; }
    // True from "发布" until the outcome is known.
    bool busy() const { return mState != State::Idle; }
    // True while a request of this publication runs: a second "发布" does nothing then.
    bool running() const { return mState == State::Posting || mState == State::Checking; }
    // The checks made so far for this publication.
    int checksDone() const { return mChecksDone; }
    QString text() const { return mText; }
    int type() const { return mType; }
    // The newest id a copy of the text had before this "发布".
    qint32 after() const { return mAfter; }
    // The id of the published message (from the reply, or the message the check found).
    qint32 publishedId() const { return mPublishedId; }

    // The id of the newest message with the text above `after` (compared in the one-line form,
    // so a service that stores other line breaks or blank runs still matches); 0 when none has
    // it.
    static qint32 findText(const QList<SelfMsg>& newest, const QString& text, qint32 after = 0);
    // The ids of every message with the text above `after`, compared as findText does.
    static QList<qint32> copiesOf(const QList<SelfMsg>& newest, const QString& text,
                                  qint32 after = 0);
    // What two texts are compared by: the one-line form, also of a text the service keeps in
    // that form already (the one-line form of a one-line text runs its two blanks together).
    static QString matchKey(const QString& text);

    // What the dialog shows beside the text while the publish request runs.
    static QString postingNote();
    // What the dialog shows beside the text for an outcome (empty: nothing), and the box that
    // tells the member what to do next (empty: none).
    static QString note(Outcome outcome);
    static QString boxText(Outcome outcome);
    // The question before "发布" sends another text while an earlier one's outcome is unknown.
    static QString publishAnewQuestion();

private:
    int mChecks = 1;
    State mState = State::Idle;
    QString mText;
    int mType = 0;
    qint32 mAfter = 0;
    qint32 mPublishedId = 0;
    int mChecksDone = 0;
};
