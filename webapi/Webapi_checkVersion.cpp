#include "webapi/Webapi_checkVersion.h"

#include "core/Constants.h"
#include "core/FormEncoding.h"
#include "core/JsonText.h"
#include "core/MiscUtil.h"

namespace {

constexpr int CheckAppUpdateUrlIndex = 20;

}  // namespace

Webapi_checkVersion::Webapi_checkVersion(WebAPI_Callback* callback) : Webapi_base_New(callback) {}

void Webapi_checkVersion::SetType(qint32 clientType) {
    mClientType = clientType;
}

CRequestPara* Webapi_checkVersion::GetRequestPara() {
    const MiscUtil* util = MiscUtil::instance();
    // A short wait: the login must not be held up long by the check.
    requestPara.resolveTimeout = 0;
    requestPara.connectTimeout = 3000;
    requestPara.sendTimeout = 3000;
    requestPara.receiveTimeout = 3000;
    requestPara.url = util ? util->urls[CheckAppUpdateUrlIndex] : QByteArray();
    requestPara.postData =
        QStringLiteral("type=") + FormEncoding::encode(QString::number(mClientType));
    requestPara.method = CRequestPara::PostMethod;
    requestPara.contentType.clear();
    return &requestPara;
}

qint32 Webapi_checkVersion::ParseResponse(const QString& reply) {
    const ReplyEnvelope envelope = ParseEnvelope(reply);
    if (envelope.status != 0)
        return envelope.status;
    if (!envelope.data.isObject())
        throw ParseError("update reply without its data object");
    const QJsonObject data = envelope.data.toObject();
    const QString name = ReadText(data, QStringLiteral("name"));
    const QByteArray versionCode = ReadText(data, QStringLiteral("version_code")).toUtf8();
    const QByteArray releaseDate = ReadText(data, QStringLiteral("release_date")).toUtf8();
    const QByteArray size = ReadText(data, QStringLiteral("size")).toUtf8();
    const QByteArray downloadUrl = ReadText(data, QStringLiteral("download_url")).toUtf8();
    qint32 bytes = 0;
    if (!JsonText::toInt32(QString::fromLatin1(size), bytes) || bytes < 0)
        throw ParseError("update size is not a number of bytes");

    mName = name;
    mVersionCode = versionCode;
    mReleaseDate = releaseDate;
    mSize = size;
    mDownloadUrl = downloadUrl;
    return envelope.status;
}

void Webapi_checkVersion::OnResponse(qint32 status) {
    TDataCallback_tag data;
    data.type = REQ_CHECK_VERSION;
    data.code = status;
    data.versionCode = mVersionCode;
    data.downloadUrl = mDownloadUrl;
    data.fileName = mName;
    data.size = mSize;
    data.releaseDate = mReleaseDate;
    if (callback)
        callback->OnCallback(data);
}
