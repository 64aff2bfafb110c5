#pragma once

#include "webapi/CDownloadPara.h"
#include "webapi/Webapi_base_New.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Fetches the main window's animated advert picture ("other/get_gif_advert",
// REQ_GET_GIF_ADVERT) into the advert cache folder. When the service's version equals the number
// of the cached "adgif_<n>.gif" and that file has the size the service states (when it states
// one), nothing is fetched: a cached copy of another size is broken and is fetched again, as a
// picture of another number is. Otherwise the picture is downloaded (up to
// three attempts) under the service's file name, reduced to a plain name inside the folder, and
// after a successful download the cached file of the old number is deleted. The result record's
// `fileName` is the local path, empty after a failed download.
class Webapi_getADGIF : public Webapi_base_New {
public:
    static constexpr int MaxAttempts = 3;

    explicit Webapi_getADGIF(WebAPI_Callback* callback);

    // The number of the cached picture (-1 for none) and the cache folder (UTF-8).
    void SetPara(qint32 cachedNo, const QByteArray& dir);

    void OnResponse(qint32 status) override;
    CRequestPara* GetRequestPara() override;
    qint32 ParseResponse(const QString& reply) override;

    // One download attempt: 0 when the picture is in the folder, -1 otherwise.
    qint32 Fetch();
    // Whether the cached picture is the service's: its number is the service's version and its
    // size the stated one (any size when the service states none).
    bool CachedIsCurrent() const;

    qint32 mCachedNo = -1;
    QByteArray mDir;          // the advert cache folder
    qint32 mVersion = 0;      // "version" of the last successful reply
    QByteArray mDownloadUrl;  // "download_url"
    QString mName;            // "name": the file name the picture is stored under
    qint32 mSize = 0;         // "size"
    QByteArray mLocalPath;    // the downloaded picture; empty before and after a failed one
    CDownloadPara mDownload;
};
