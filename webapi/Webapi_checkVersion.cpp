/*
 * Builds the form post that asks the service about a newer version, reads the update fields of the
 * reply and hands them on as REQ_CHECK_VERSION. GetRequestPara sends the client type set by
 * SetType. ParseResponse reads every field into locals first and copies them into the members only
 * after the size check passes, so a rejected reply leaves the previous values in place.
 */
#include "webapi/Webapi_checkVersion.h"

#include "core/FormEncoding.h"
#include "core/JsonText.h"

namespace {

// One value used alike for the connect, send and receive timeouts.
constexpr qint32 CheckTimeout = 3000;

}  // namespace

Webapi_checkVersion::Webapi_checkVersion(WebAPI_Callback* callback) : Webapi_base_New(callback) {}

void Webapi_checkVersion::SetType(qint32 clientType) {
    mClientType = clientType;
}

CRequestPara* Webapi_checkVersion::GetRequestPara() {
    FormPost(ServiceUrl::CheckAppUpdate,
             QStringLiteral("type=") + FormEncoding::encode(QString::number(mClientType)));
    // A short wait: the login must not be held up long by the check.
    requestPara.connectTimeout = CheckTimeout;
    requestPara.sendTimeout = CheckTimeout;
    requestPara.receiveTimeout = CheckTimeout;
    return &requestPara;
}

qint32 Webapi_checkVersion::ParseResponse(const QString& reply) {
    const ReplyEnvelope envelope = ParseEnvelope(reply);
    if (envelope.status != 0)
        return envelope.status;
    const QJsonObject data = DataObject(envelope, "update reply");
    const QString name = ReadText(data, QStringLiteral("name"));
    const QByteArray versionCode = ReadText(data, QStringLiteral("version_code")).toUtf8();
    const QByteArray releaseDate = ReadText(data, QStringLiteral("release_date")).toUtf8();
    const QByteArray size = ReadText(data, QStringLiteral("size")).toUtf8();
    const QByteArray downloadUrl = ReadText(data, QStringLiteral("download_url")).toUtf8();
    qint32 bytes = 0;
    // The size must be a whole number: "1048576" gives 1048576, while "-5" is refused by the bytes
    // < 0 test and throws.
    if (!JsonText::toInt32(QString::fromLatin1(size), bytes) || bytes < 0)
        throw ParseError("update size is not a number of bytes");

    mName = name;
    mVersionCode = versionCode;
    mReleaseDate = releaseDate;
    mSize = size;
    mDownloadUrl = downloadUrl;
    // Always 0 here, since a non-zero status has already returned above.
    return envelope.status;
}

void Webapi_checkVersion::OnResponse(qint32 status) {
    Deliver(REQ_CHECK_VERSION, status, [this](TDataCallback_tag& data) {
        data.versionCode = mVersionCode;
        data.downloadUrl = mDownloadUrl;
        data.fileName = mName;
        data.size = mSize;
        data.releaseDate = mReleaseDate;
    });
}
