#pragma once

#include "webapi/Webapi_base_New.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Asks the service whether a newer program version exists ("other/check_app_update",
// REQ_CHECK_VERSION). The members keep the last successful reply; the result record carries
// them to the dispatcher, which decides about the update.
class Webapi_checkVersion : public Webapi_base_New {
public:
    explicit Webapi_checkVersion(WebAPI_Callback* callback);

    void SetType(qint32 clientType);

    void OnResponse(qint32 status) override;
    CRequestPara* GetRequestPara() override;
    // A "size" that is not a whole number of bytes makes the reply unreadable: an update
    // without a usable size is no update.
    qint32 ParseResponse(const QString& reply) override;

    QByteArray mVersionCode;  // "version_code": four numbers joined by "."
    QByteArray mDownloadUrl;  // "download_url"
    QString mName;            // "name"
    QByteArray mSize;         // "size", decimal text
    QByteArray mReleaseDate;  // "release_date"
    qint32 mClientType = 1;   // sent as "type"; the desktop client is 1
};
