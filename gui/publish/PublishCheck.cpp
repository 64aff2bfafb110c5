#include "gui/publish/PublishCheck.h"

#include "core/TextRoutines.h"
#include "webapi/Webapi_postData.h"

void PublishCheck::sent(const QString& text, int type) {
    mText = text;
    mType = type;
    mPublishedId = 0;
    mState = State::Posting;
}

PublishCheck::Outcome PublishCheck::publishEnded(qint32 status, qint32 newId) {
    if (status == 0) {
        mPublishedId = newId;
        mState = State::Idle;
        return Outcome::Published;
    }
    if (Webapi_postData::IsUnanswered(status)) {
        mState = State::Checking;
        return Outcome::Unanswered;
    }
    mState = State::Idle;
    return Outcome::Refused;
}

PublishCheck::Outcome PublishCheck::checkEnded(qint32 status, const QList<SelfMsg>& newest) {
    mState = State::Idle;
    if (status != 0)
        return Outcome::Unconfirmed;
    mPublishedId = findText(newest, mText);
    return mPublishedId != 0 ? Outcome::Found : Outcome::NotPublished;
}

qint32 PublishCheck::findText(const QList<SelfMsg>& newest, const QString& text) {
    const QString wanted = TextRoutines::NormalizeText(text);
    if (wanted.trimmed().isEmpty())
        return 0;
    for (const SelfMsg& message : newest) {
        if (TextRoutines::NormalizeText(message.content) == wanted)
            return message.id;
    }
    return 0;
}

QString PublishCheck::note(Outcome outcome) {
    switch (outcome) {
        case Outcome::Unanswered:
            return QStringLiteral("发布结果未知，正在核对…");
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
            break;
    }
    return {};
}
