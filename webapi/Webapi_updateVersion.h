#pragma once

#include "webapi/CDownloadPara.h"
#include "webapi/Webapi_base_New.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// What the version check found: the new executable's size, address and where it goes.
struct UpdateVersionPara {
    qint32 size = 0;
    QByteArray url;
    QString filePath;
};

// Downloads the new executable beside the running one (REQ_UPDATE_VERSION). The file takes its
// name only when it is complete and its appended signature verifies under the update-signing key
// of the client settings; without a key no update is fetched at all. The result is 0 when the
// new executable is in place and may be started, -1 otherwise.
class Webapi_updateVersion : public Webapi_base_New {
public:
    explicit Webapi_updateVersion(WebAPI_Callback* callback);

    void SetPara(qint32 size, const QByteArray& url, const QString& filePath);

    qint32 DoRequest() override;
    void OnResponse(qint32 status) override;
    CRequestPara* GetRequestPara() override;

    UpdateVersionPara mPara;
    CDownloadPara mDownload;
};
