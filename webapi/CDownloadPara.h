#pragma once

#include "webapi/CRequestPara.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// One download: where from, how many bytes the file must have, and where it goes.
struct CDownloadPara : public CTimeoutPara {
    QByteArray url;    // an https address
    qint32 size = 0;   // the announced size; the file counts only with exactly this many bytes
    QString filePath;  // full path of the file to write

    // A download of `size` bytes from `url` to `filePath` under the ordinary time-outs.
    static CDownloadPara ordinary(const QByteArray& url, qint32 size, const QString& filePath) {
        CDownloadPara download;
        download.setOrdinaryTimeouts();
        download.url = url;
        download.size = size;
        download.filePath = filePath;
        return download;
    }
};
