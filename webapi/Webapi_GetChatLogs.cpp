/*
 * Reads one page of chat history. GetRequestPara builds the form from mPara, and ParseResponse
 * turns the reply's data array into ChatLog entries. It then commits the page to mChatLogs and the
 * paging cursor to GlobalValUtil. OnResponse reports the request's mode as value.
 */
#include "webapi/Webapi_GetChatLogs.h"

#include "core/FormEncoding.h"
#include "core/GlobalValUtil.h"
#include "core/JsonText.h"
#include "webapi/GetReplyDataText.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

// A member read as a 64-bit integer through its text form: an optional sign and digits.
qint64 readInt64(const QJsonObject& object, const QString& key) {
    const QString text = Webapi_base_New::ReadText(object, key);
    // Leading or trailing white space is refused here, whatever toLongLong itself allows, so "42"
    // and "-7" read but " 42", "4.2" and an empty text throw.
    bool ok = !text.isEmpty() && !text.front().isSpace() && !text.back().isSpace();
    const qint64 value = ok ? text.toLongLong(&ok) : 0;
    if (!ok)
        throw Webapi_base_New::ParseError("reply member is not an integer: " + key.toStdString());
    return value;
}

}  // namespace

Webapi_GetChatLogs::Webapi_GetChatLogs(WebAPI_Callback* callback) : Webapi_base_New(callback) {}

void Webapi_GetChatLogs::SetPara(const GetChatLogsPara& para) {
    mPara = para;
}

void Webapi_GetChatLogs::OnResponse(qint32 status) {
    Deliver(REQ_GET_CHAT_LOGS, status,
            [this](TDataCallback_tag& data) { data.value = mPara.mode; });
}

CRequestPara* Webapi_GetChatLogs::GetRequestPara() {
    QString body = FormEncoding::pair(u"token", QString::fromUtf8(mPara.token)) + u'&' +
                   FormEncoding::pair(u"sender", mPara.sender) + u'&' +
                   FormEncoding::pair(u"receiver", mPara.receiver) + u'&';
    // The first page sends no maxMsgId; for example, maxMsgId 0 and limit 20 end the body with
    // receiver=…&limit=20.
    if (mPara.maxMsgId > 0)
        body += FormEncoding::pair(u"maxMsgId", QString::number(mPara.maxMsgId)) + u'&';
    body += FormEncoding::pair(u"limit", QString::number(mPara.limit));
    return FormPost(ServiceUrl::GetChatLogs, body);
}

qint32 Webapi_GetChatLogs::ParseResponse(const QString& reply) {
    QJsonArray elements;
    if (!GetReplyDataArray(reply, elements))
        return -1;

    // The page is built in a local list, so a ParseError from any entry leaves mChatLogs and the
    // cursor untouched.
    QList<ChatLog> logs;
    logs.reserve(elements.size());
    for (const QJsonObject& entry : ObjectsOf(elements, "chat log")) {
        ChatLog log;
        log.sender = ReadText(entry, QStringLiteral("sender"));
        log.receiver = ReadText(entry, QStringLiteral("receiver"));
        log.createDate = ReadText(entry, QStringLiteral("createDate"));
        log.messageId = readInt64(entry, QStringLiteral("messageId"));
        log.content = ReadText(entry, QStringLiteral("content"));
        // The newest page is kept oldest first for the conversation view; a further page
        // continues below in the reply's order.
        if (mPara.maxMsgId == 0)
            logs.prepend(log);
        else
            logs.append(log);
    }

    // Everything read: commit the page and the cursor together.
    mChatLogs = logs;
    if (!elements.isEmpty()) {
        // Both branches name the reply's last element. With reply ids 30, 29, 28 on the newest
        // page, logs becomes 28, 29, 30 and the cursor is front, 28. An empty page keeps the
        // previous cursor.
        const qint64 cursor = mPara.maxMsgId == 0 ? logs.front().messageId : logs.back().messageId;
        if (GlobalValUtil* global = GlobalValUtil::instance())
            global->mChatLogCursor = cursor;
    }
    return 0;
}
