/*
 * Carries out the four account-recovery sub-operations. GetRequestPara picks the service and form
 * body from mOperation. For any other value it resets the shared requestPara to an empty request
 * whose method makes Run call DoRequest, which only logs and fails. ParseResponse reads the
 * envelope, checks and stores the account list after a successful search, and keeps the reply's
 * msg. OnResponse reports every sub-operation as REQ_FIND_ACCOUNT with mOperation as value.
 */
#include "webapi/Webapi_FindAccout.h"

#include "core/Constants.h"
#include "core/FormEncoding.h"
#include "core/JsonText.h"
#include "core/Log.h"
#include "core/MiscUtil.h"

#include <QJsonArray>
#include <QJsonObject>

#include <optional>

namespace {

// The method that makes Run call DoRequest: a sub-operation that has no exchange.
constexpr qint32 NoExchangeMethod = 0;

QString encoded(const QString& value) {
    return FormEncoding::encode(value);
}

// True when "data" is an array of {"id" (an integer), "username", "password"} objects, the
// whole list that foundAccounts will take.
bool accountListReads(const QJsonValue& data) {
    // An empty array passes; each element must be an object with an integer id and both other keys
    // present, whatever their types.
    if (!data.isArray())
        return false;
    for (const QJsonValue& element : data.toArray()) {
        if (!element.isObject())
            return false;
        const QJsonObject account = element.toObject();
        qint32 id = 0;
        if (!JsonText::int32Value(account.value(QStringLiteral("id")), id) ||
            !account.contains(QStringLiteral("username")) ||
            !account.contains(QStringLiteral("password")))
            return false;
    }
    return true;
}

}  // namespace

Webapi_FindAccout::Webapi_FindAccout(WebAPI_Callback* callback) : Webapi_base_New(callback) {}

QString Webapi_FindAccout::CurrentDeviceId() const {
    MiscUtil* util = MiscUtil::instance();
    return util ? util->GetDeviceId() : QString();
}

CRequestPara* Webapi_FindAccout::GetRequestPara() {
    const MiscUtil* util = MiscUtil::instance();
    std::optional<ServiceUrl> slot;
    // Every sub-operation starts with the phone number, and the cases below append their own
    // pairs. For example, 85 with mUseType 2 gives phoneNumbers=…&useType=2&OS=…&username=…, then
    // deviceid when known, then the machine info.
    QString body = QStringLiteral("phoneNumbers=") + encoded(mPhoneNumber);
    switch (mOperation) {
        case REQ_FIND_PHONE_NUM:
            slot = ServiceUrl::FindPhoneNum;
            break;
        case REQ_FIND_ACCOUNT:
            slot = ServiceUrl::FindAccount;
            body += QStringLiteral("&authCode=") + encoded(mAuthCode);
            break;
        case REQ_GET_AUTH_CODE: {
            slot = ServiceUrl::GetAuthCode;
            body += QStringLiteral("&useType=") + QString::number(mUseType) +
                    QStringLiteral("&OS=") + encoded(util ? util->osVersion : QString()) +
                    QStringLiteral("&username=") + encoded(mUserName);
            const QString deviceId = CurrentDeviceId();
            if (!deviceId.isEmpty())
                body += QStringLiteral("&deviceid=") + encoded(deviceId);
            // Form-encoded already, with its own leading "&".
            if (util)
                body += util->machineInfo;
            break;
        }
        case REQ_UNLOCK_DEVICE:
            slot = ServiceUrl::UnlockDevice;
            body += QStringLiteral("&authCode=") + encoded(mAuthCode) +
                    QStringLiteral("&username=") + encoded(mUserName);
            break;
        default:
            break;
    }

    if (slot)
        return FormPost(*slot, body);
    // For any other mOperation every field of the shared requestPara is cleared, so no URL or body
    // from an earlier sub-operation is left to send, and the method tells Run to call DoRequest
    // instead.
    requestPara.setOrdinaryTimeouts();
    requestPara.contentType.clear();
    requestPara.url.clear();
    requestPara.postData.clear();
    requestPara.method = NoExchangeMethod;
    return &requestPara;
}

qint32 Webapi_FindAccout::DoRequest() {
    writeLog(LogLevel::Error, Const::kLogData,
             "account recovery: no such operation " + QByteArray::number(mOperation));
    return ERR_REQUEST_FAILED;
}

qint32 Webapi_FindAccout::ParseResponse(const QString& reply) {
    const ReplyEnvelope envelope = ParseEnvelope(reply);
    // Only a successful account search touches foundAccounts; other sub-operations and failed
    // statuses just record msg and status.
    if (envelope.status == 0 && mOperation == REQ_FIND_ACCOUNT) {
        // Checked first, so the list is replaced only by a whole, readable one.
        if (!accountListReads(envelope.data))
            throw ParseError("reply has no readable account list");
        MiscUtil* util = MiscUtil::instance();
        if (!util)
            throw ParseError("no place for the found accounts");
        // This snapshot lets a ParseFoundAccounts failure part way restore the list that was there
        // before.
        const QList<Account> previous = util->foundAccounts.get();
        if (!util->ParseFoundAccounts(reply)) {
            util->foundAccounts.set(previous);
            throw ParseError("reply has no readable account list");
        }
    }
    // Reached only when nothing above threw, so a rejected reply leaves mMsg from the previous
    // reply.
    mMsg = envelope.msg;
    return envelope.status;
}

void Webapi_FindAccout::OnResponse(qint32 status) {
    Deliver(REQ_FIND_ACCOUNT, status, [this](TDataCallback_tag& data) { data.value = mOperation; });
}
