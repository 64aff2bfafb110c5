#pragma once

#include "webapi/CDownloadPara.h"
#include "webapi/Webapi_base_New.h"

#include <QString>
#include <QtGlobal>

// Downloads a document the service offers, e.g. the certification promise letter (kind 1):
// "other/get_download_info" gives its address and size (REQ_DOWNLOAD_FILE), then the document is
// fetched into the file the member chose. The status is the service's when it is not 0;
// otherwise 0 when the document was saved and -1 when the download failed, in which case a file
// the member already had under that name is left as it was.
class Webapi_downloadFile : public Webapi_base_New {
public:
    explicit Webapi_downloadFile(WebAPI_Callback* callback);

    // Token, document kind and the member's chosen path.
    void SetPara(const QString& token, qint32 kind, const QString& filePath);

    void OnResponse(qint32 status) override;
    CRequestPara* GetRequestPara() override;
    qint32 ParseResponse(const QString& reply) override;

    QString mToken;
    QString mFilePath;  // full path of the file to write
    qint32 mKind = 0;   // the kind of document; the program asks for 1, the promise letter
    QString mName;      // "name" of the reply; kept, not used
    qint32 mSize = 0;   // "size"
    QString mUrl;       // "url"
    CDownloadPara mDownload;
};
