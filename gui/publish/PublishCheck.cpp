/*
 * Tracks one publication as a small state machine and supplies the dialog's texts for each
 * outcome. sent starts it in Posting, and publishEnded either settles it or, with no answer, moves
 * it to Waiting. The caller then alternates checkStarted and checkEnded until an outcome other
 * than NotYetFound comes back. findText and copiesOf both compare texts through matchKey.
 */
#include "gui/publish/PublishCheck.h"

#include "core/TextRoutines.h"
#include "webapi/Webapi_postData.h"

#include <algorithm>

// A count of 0 or below becomes 1, so at least one check is allowed after an unanswered publish.
PublishCheck::PublishCheck(int checks) : mChecks(std::max(1, checks)) {}

void PublishCheck::sent(const QString& text, int type, qint32 after) {
    mText = text;
    mType = type;
    mAfter = after;
    // The id and the check count are reset, so nothing from an earlier publication carries into
    // this one's checks.
    mPublishedId = 0;
    mChecksDone = 0;
    mState = State::Posting;
}

PublishCheck::Outcome PublishCheck::publishEnded(qint32 status, qint32 newId) {
    if (status == 0) {
        mPublishedId = newId;
        mState = State::Idle;
        return Outcome::Published;
    }
    if (Webapi_postData::IsUnanswered(status)) {
        mState = State::Waiting;
        return Outcome::Unanswered;
    }
    // Any other non-zero status is a refusal: the state returns to Idle with no id.
    mState = State::Idle;
    return Outcome::Refused;
}

void PublishCheck::checkStarted() {
    mState = State::Checking;
}

PublishCheck::Outcome PublishCheck::checkEnded(qint32 status, const QList<SelfMsg>& newest) {
    ++mChecksDone;
    if (status == 0)
        mPublishedId = findText(newest, mText, mAfter);
    if (mPublishedId != 0) {
        mState = State::Idle;
        return Outcome::Found;
    }
    // Not there yet: a service that is slow to answer may be slow to store as well.
    if (mChecksDone < mChecks) {
        mState = State::Waiting;
        return Outcome::NotYetFound;
    }
    mState = State::Idle;
    // With three checks allowed, checks 1 and 2 without the text give NotYetFound. The third gives
    // NotPublished if its read succeeded and Unconfirmed if it failed.
    return status != 0 ? Outcome::Unconfirmed : Outcome::NotPublished;
}

qint32 PublishCheck::findText(const QList<SelfMsg>& newest, const QString& text, qint32 after) {
    // QList::value gives 0 for an empty list, so the result is the first matching id in list
    // order, or 0.
    return copiesOf(newest, text, after).value(0);
}

QList<qint32> PublishCheck::copiesOf(const QList<SelfMsg>& newest, const QString& text,
                                     qint32 after) {
    QList<qint32> ids;
    const QString wanted = matchKey(text);
    // A blank text matches nothing, so an empty text can never be taken as published.
    if (wanted.trimmed().isEmpty())
        return ids;
    for (const SelfMsg& message : newest) {
        // Only ids above `after` count, which keeps older copies of the same text out.
        if (message.id > after && matchKey(message.content) == wanted)
            ids.append(message.id);
    }
    return ids;
}

QString PublishCheck::matchKey(const QString& text) {
    return TextRoutines::NormalizeText(TextRoutines::NormalizeText(text));
}

QString PublishCheck::postingNote() {
    return QStringLiteral("正在发布…");
}

QString PublishCheck::note(Outcome outcome) {
    switch (outcome) {
        case Outcome::Unanswered:
            return QStringLiteral("发布结果未知，正在核对…");
        case Outcome::NotYetFound:
            return QStringLiteral("发布结果未知，服务器可能仍在处理，稍后再核对…");
        case Outcome::Found:
            return QStringLiteral("已核对：信息已经发布");
        case Outcome::NotPublished:
            return QStringLiteral("已核对：信息没有发布");
        case Outcome::Unconfirmed:
            return QStringLiteral("发布结果未知");
        case Outcome::Published:
        case Outcome::Refused:
            break;
    }
    return {};
}

QString PublishCheck::boxText(Outcome outcome) {
    switch (outcome) {
        case Outcome::NotPublished:
            return QStringLiteral("已核对：信息没有发布成功，您可以再次发布");
        case Outcome::Unconfirmed:
            return QStringLiteral(
                "发布结果未知：没有收到服务器的答复，也暂时无法核对信息是否已经发布。\n"
                "请稍后在“我的信息”中查看，确认没有发布后再点“发布”");
        case Outcome::Published:
        case Outcome::Found:
        case Outcome::Refused:
        case Outcome::Unanswered:
        case Outcome::NotYetFound:
            break;
    }
    return {};
}

QString PublishCheck::publishAnewQuestion() {
    return QStringLiteral(
        "上一条信息的发布结果还未知，服务器可能仍在处理。\n"
        "现在再发布，同一条信息可能会发布两次。仍要发布吗？");
}
