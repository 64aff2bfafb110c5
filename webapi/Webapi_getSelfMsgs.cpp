/*
 * Asks for the newest Limit (20) rows of a member's own messages with a form POST and stores the
 * rows that come back in mMessages. GetRequestPara picks the view code from mPara.type and builds
 * the URL from the host root. ParseResponse fills a local list and assigns it only at the end, so
 * a failed status or a thrown ParseError leaves the previous mMessages as it was. OnResponse hands
 * the status on under REQ_GET_SELF_MSGS.
 */
#include "webapi/Webapi_getSelfMsgs.h"

#include "core/Constants.h"
#include "core/MiscUtil.h"
#include "core/ParaUtil.h"
#include "webapi/RequestTypes.h"

namespace {

// The feed's view codes (minus one) of the member's own messages and own "飞箱" messages.
constexpr qint32 OwnView = 20;
constexpr qint32 OwnFlyBoxView = 21;
constexpr qint32 FlyBoxKind = 10;

}  // namespace

Webapi_getSelfMsgs::Webapi_getSelfMsgs(WebAPI_Callback* callback) : Webapi_base_New(callback) {}

CRequestPara* Webapi_getSelfMsgs::GetRequestPara() {
    // Kind 10 selects OwnFlyBoxView (21), and every other kind selects OwnView (20); for example,
    // type 0 sends view 20.
    const qint32 view = mPara.type == FlyBoxKind ? OwnFlyBoxView : OwnView;
    // The message lists' paths hang off the host root, as the feed builds them.
    const MiscUtil* util = MiscUtil::instance();
    const QByteArray root = util ? util->narrowUrl(ServiceUrl::HostRoot) : QByteArray();
    // When MiscUtil has no instance or the root is empty, the URL stays empty instead of becoming
    // a bare path.
    const QByteArray url =
        root.isEmpty() ? QByteArray() : root + Const::kApiPrefix + Const::kApiMsgGetSelfMsgs;
    // Only the token, the row limit, the view code and the user id are filled; the other
    // positional arguments are 0.
    return FormPost(
        url, ParaUtil::GetDataParaByType(mPara.token, 0, Limit, 0, view, mPara.userid, 0, 0, 0));
}

qint32 Webapi_getSelfMsgs::ParseResponse(const QString& reply) {
    const ReplyEnvelope envelope = ParseEnvelope(reply);
    if (envelope.status != 0)
        return envelope.status;
    const QJsonObject data = DataObject(envelope, "own messages");
    QList<SelfMsg> messages;
    // A count of 0 skips "detail" entirely, so an empty list is stored even when "detail" is
    // missing.
    if (ReadInt(data, QStringLiteral("count")) != 0) {
        const QJsonValue detail = data.value(QStringLiteral("detail"));
        // Nothing has been assigned yet, so this throw keeps the old mMessages.
        if (!detail.isArray())
            throw ParseError("own messages: \"detail\" is not an array");
        for (const QJsonObject& row : ObjectsOf(detail.toArray(), "own messages")) {
            SelfMsg message;
            message.id = ReadInt(row, QStringLiteral("id"));
            message.type = ReadInt(row, QStringLiteral("type"));
            message.content = ReadText(row, QStringLiteral("content"));
            messages.append(message);
        }
    }
    mMessages = messages;
    return 0;
}

void Webapi_getSelfMsgs::OnResponse(qint32 status) {
    Deliver(REQ_GET_SELF_MSGS, status);
}
