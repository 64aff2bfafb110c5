#include "webapi/Webapi_downloadFile.h"

#include "core/Constants.h"
#include "core/FormEncoding.h"
#include "core/MiscUtil.h"
#include "webapi/Webapi_download.h"
#include "winhttp/THTTP.h"

namespace {

constexpr int GetDownloadInfoUrlIndex = 34;

}  // namespace

Webapi_downloadFile::Webapi_downloadFile(WebAPI_Callback* callback) : Webapi_base_New(callback) {}

void Webapi_downloadFile::SetPara(const QString& token, qint32 kind, const QString& filePath) {
    mToken = token;
    mKind = kind;
    mFilePath = filePath;
}

CRequestPara* Webapi_downloadFile::GetRequestPara() {
    const MiscUtil* util = MiscUtil::instance();
    requestPara.setOrdinaryTimeouts();
    requestPara.url = util ? util->urls[GetDownloadInfoUrlIndex] : QByteArray();
    requestPara.postData = QStringLiteral("token=") + FormEncoding::encode(mToken) +
                           QStringLiteral("&type=") + FormEncoding::encode(QString::number(mKind));
    requestPara.method = CRequestPara::PostMethod;
    requestPara.contentType.clear();
    return &requestPara;
}

qint32 Webapi_downloadFile::ParseResponse(const QString& reply) {
    const ReplyEnvelope envelope = ParseEnvelope(reply);
    if (envelope.status != 0)
        return envelope.status;
    if (!envelope.data.isObject())
        throw ParseError("download reply without its data object");
    const QJsonObject data = envelope.data.toObject();
    const QString url = ReadText(data, QStringLiteral("url"));
    const QString name = ReadText(data, QStringLiteral("name"));
    const qint32 size = ReadInt(data, QStringLiteral("size"));
    mUrl = url;
    mName = name;
    mSize = size;

    mDownload.resolveTimeout = 0;
    mDownload.connectTimeout = 15000;
    mDownload.sendTimeout = 15000;
    mDownload.receiveTimeout = 15000;
    mDownload.url = mUrl.toUtf8();
    mDownload.size = mSize;
    mDownload.filePath = mFilePath;
    THTTP http;
    TransportScope scope(*this, http);
    if (IsAborted())
        return -1;
    return Webapi_download::DownloadFile(mDownload, Const::kTagDownloadFile, {}, &http);
}

void Webapi_downloadFile::OnResponse(qint32 status) {
    TDataCallback_tag data;
    data.type = REQ_DOWNLOAD_FILE;
    data.code = status;
    data.value = mKind;
    if (callback)
        callback->OnCallback(data);
}
