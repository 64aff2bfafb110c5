#pragma once

#include "webapi/Webapi_base_New.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

// The service's state of one certification picture kind; the dialog takes 1 and 2 as uploaded.
struct UploadPicItem {
    qint32 type = 0;
    qint32 status = 0;
};

// Asks for the certification state of each picture kind of the current member
// ("user/get_online_auth_status", REQ_GET_AUTH_STATUS). A successful reply replaces mItems as a
// whole; a failed or unreadable one leaves it as it was.
class Webapi_GetOnlineAuthStatus : public Webapi_base_New {
public:
    explicit Webapi_GetOnlineAuthStatus(WebAPI_Callback* callback);

    void OnResponse(qint32 status) override;
    CRequestPara* GetRequestPara() override;
    qint32 ParseResponse(const QString& reply) override;

    QByteArray mToken;
    QList<UploadPicItem> mItems;
};
