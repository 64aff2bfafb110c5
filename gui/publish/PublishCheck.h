#pragma once

#include "webapi/Webapi_getSelfMsgs.h"

#include <QList>
#include <QString>

// One publication of the publish dialog, from the press of "发布" to its outcome, without a
// screen. A publish that ended without an answer (Webapi_postData::IsUnanswered) may have been
// published all the same, so it is never "not sent": the member's newest own messages are read
// first and the text looked for among them. Only when it is not there, or when that check fails
// too and the member has been told so, may the text be sent again.
class PublishCheck {
public:
    enum class State {
        Idle,      // nothing under way: "发布" may be pressed
        Posting,   // the publish request runs
        Checking,  // the publish got no answer: the newest own messages are being read
    };

    enum class Outcome {
        Published,     // the service confirmed it
        Found,         // no answer, but the text is among the newest messages: published
        Refused,       // the service said no (its box has been shown): the text may go again
        Unanswered,    // no answer: read the newest own messages now
        NotPublished,  // the check did not find it: the text may go again
        Unconfirmed,   // the check failed as well: whether it went out is not known
    };

    // The member pressed "发布": the text and kind as they go out.
    void sent(const QString& text, int type);
    // The publish ended with `status`; `newId` is the new message's id from a confirming reply.
    Outcome publishEnded(qint32 status, qint32 newId);
    // The check of the newest own messages ended with `status` and, for 0, their list.
    Outcome checkEnded(qint32 status, const QList<SelfMsg>& newest);

    State state() const { return mState; }
    bool busy() const { return mState != State::Idle; }
    QString text() const { return mText; }
    int type() const { return mType; }
    // The id of the published message (from the reply, or the message the check found).
    qint32 publishedId() const { return mPublishedId; }

    // The id of the newest message with the text (compared in the one-line form, so a
    // service that stores other line breaks or blank runs still matches); 0 when none has it.
    static qint32 findText(const QList<SelfMsg>& newest, const QString& text);

    // What the dialog shows beside the text for an outcome (empty: nothing), and the box that
    // tells the member what to do next (empty: none).
    static QString note(Outcome outcome);
    static QString boxText(Outcome outcome);

private:
    State mState = State::Idle;
    QString mText;
    int mType = 0;
    qint32 mPublishedId = 0;
};
