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
};
