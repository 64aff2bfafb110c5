/*
 * Retrieves the animated advert picture. GetRequestPara asks for one advert, and ParseResponse
 * records the version, name, size and address from the reply. It then either keeps the cached
 * picture or runs Fetch up to MaxAttempts times, stopping early on success or abort. Fetch creates
 * the folder, reduces the name, downloads through fetchFile and removes the previously numbered
 * picture. OnResponse reports the version as count and the local path as fileName.
 */
#include "webapi/Webapi_getADGIF.h"

#include "core/Constants.h"
#include "core/Log.h"
#include "webapi/Webapi_download.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

Webapi_getADGIF::Webapi_getADGIF(WebAPI_Callback* callback) : Webapi_base_New(callback) {}

void Webapi_getADGIF::SetPara(qint32 cachedNo, const QByteArray& dir) {
    mCachedNo = cachedNo;
    mDir = dir;
}

CRequestPara* Webapi_getADGIF::GetRequestPara() {
    return FormPost(ServiceUrl::GetGifAdvert, QStringLiteral("limit=1"));
}

qint32 Webapi_getADGIF::ParseResponse(const QString& reply) {
    const ReplyEnvelope envelope = ParseEnvelope(reply);
    if (envelope.status != 0)
        return envelope.status;
    const QJsonObject data = DataObject(envelope, "advert picture reply");
    const qint32 version = ReadInt(data, QStringLiteral("version"));
    const QString name = ReadText(data, QStringLiteral("name"));
    const qint32 size = ReadInt(data, QStringLiteral("size"));
    const QByteArray downloadUrl = ReadText(data, QStringLiteral("download_url")).toUtf8();
    mVersion = version;
    mName = name;
    mSize = size;
    mDownloadUrl = downloadUrl;

    // When the cache is current nothing is downloaded and mLocalPath is not set, so fileName is
    // empty unless this object downloaded before.
    if (CachedIsCurrent())
        return 0;
    qint32 result = -1;
    // Three tries at most: two failures followed by a success give 0, and an abort between tries
    // ends the loop with -1.
    for (int attempt = 0; attempt < MaxAttempts && result == -1 && !IsAborted(); ++attempt)
        result = Fetch();
    return result;
}

bool Webapi_getADGIF::CachedIsCurrent() const {
    if (mVersion != mCachedNo)
        return false;
    // A size of 0 or less means the service stated none, so any cached file with the right number
    // counts.
    if (mSize <= 0)
        return true;
    const QString cached =
        QDir(QString::fromUtf8(mDir)).filePath(QStringLiteral("adgif_%1.gif").arg(mCachedNo));
    // A missing file reports size 0, which never equals a positive stated size, so it is fetched
    // again.
    const qint64 size = QFileInfo(cached).size();
    if (size == mSize)
        return true;
    writeLog(LogLevel::Warn, Const::kTagGifAd,
             "cached advert picture has " + QByteArray::number(size) + " bytes, not " +
                 QByteArray::number(mSize) + ", fetched again: " + QFile::encodeName(cached));
    return false;
}

qint32 Webapi_getADGIF::Fetch() {
    const QString dir = QString::fromUtf8(mDir);
    if (dir.isEmpty() || !QDir().mkpath(dir)) {
        writeLog(LogLevel::Error, Const::kTagGifAd, "Cannot create directory. " + mDir);
        mLocalPath.clear();
        return -1;
    }
    const QString fileName = Webapi_download::SafeFileName(mName);
    if (fileName.isEmpty()) {
        writeLog(LogLevel::Error, Const::kTagGifAd, "unusable advert file name: " + mName.toUtf8());
        mLocalPath.clear();
        return -1;
    }
    const QString localPath = QDir(dir).filePath(fileName);
    mLocalPath = localPath.toUtf8();

    mDownload = CDownloadPara::ordinary(mDownloadUrl, mSize, localPath);
    if (fetchFile(mDownload, Const::kTagGifAd) != 0) {
        mLocalPath.clear();
        return -1;
    }

    // Only a positive cached number has a file to remove; -1 means there is none.
    if (mCachedNo > 0) {
        const QString old = QDir(dir).filePath(QStringLiteral("adgif_%1.gif").arg(mCachedNo));
        // A new picture stored under the old one's name has already replaced it.
        if (QFileInfo(old).absoluteFilePath() != QFileInfo(localPath).absoluteFilePath()) {
            if (QFile::remove(old))
                writeLog(LogLevel::Info, Const::kLogUi,
                         "del error gif success: " + QFile::encodeName(old));
            else
                writeLog(LogLevel::Error, Const::kLogUi,
                         "del error gif fail: " + QFile::encodeName(old));
        }
    }
    return 0;
}

void Webapi_getADGIF::OnResponse(qint32 status) {
    Deliver(REQ_GET_GIF_ADVERT, status, [this](TDataCallback_tag& data) {
        data.count = mVersion;
        data.fileName = QString::fromUtf8(mLocalPath);
    });
}
