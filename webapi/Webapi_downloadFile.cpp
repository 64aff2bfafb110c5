/*
 * Requests the download information for the document kind set by SetPara. Inside ParseResponse it
 * then downloads the file itself to the chosen path through fetchFile, so the status OnResponse
 * delivers under REQ_DOWNLOAD_FILE covers both steps. The result record carries the requested kind
 * in value.
 */
#include "webapi/Webapi_downloadFile.h"

#include "core/Constants.h"
#include "core/FormEncoding.h"

Webapi_downloadFile::Webapi_downloadFile(WebAPI_Callback* callback) : Webapi_base_New(callback) {}

void Webapi_downloadFile::SetPara(const QString& token, qint32 kind, const QString& filePath) {
    mToken = token;
    mKind = kind;
    mFilePath = filePath;
}

CRequestPara* Webapi_downloadFile::GetRequestPara() {
    return FormPost(ServiceUrl::GetDownloadInfo,
                    QStringLiteral("token=") + FormEncoding::encode(mToken) +
                        QStringLiteral("&type=") + FormEncoding::encode(QString::number(mKind)));
}

qint32 Webapi_downloadFile::ParseResponse(const QString& reply) {
    const ReplyEnvelope envelope = ParseEnvelope(reply);
    if (envelope.status != 0)
        return envelope.status;
    const QJsonObject data = DataObject(envelope, "download reply");
    const QString url = ReadText(data, QStringLiteral("url"));
    const QString name = ReadText(data, QStringLiteral("name"));
    const qint32 size = ReadInt(data, QStringLiteral("size"));
    mUrl = url;
    mName = name;
    mSize = size;

    mDownload = CDownloadPara::ordinary(mUrl.toUtf8(), mSize, mFilePath);
    // The service's status was 0 to reach this line, so this returns the download's own 0 or -1.
    return fetchFile(mDownload, Const::kTagDownloadFile);
}

void Webapi_downloadFile::OnResponse(qint32 status) {
    Deliver(REQ_DOWNLOAD_FILE, status, [this](TDataCallback_tag& data) { data.value = mKind; });
}
