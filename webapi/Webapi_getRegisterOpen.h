#pragma once

#include "webapi/Webapi_base_New.h"

#include <QtGlobal>

// Asks whether the service accepts registrations ("other/get_enable_register",
// REQ_GET_REGISTER_OPEN). mRegisterOpen is reset to 0 at the start of every run and holds the
// reply's "data" afterwards; the result record's `value` carries it.
class Webapi_getRegisterOpen : public Webapi_base_New {
public:
    explicit Webapi_getRegisterOpen(WebAPI_Callback* callback);

    void OnResponse(qint32 status) override;
    CRequestPara* GetRequestPara() override;
    qint32 ParseResponse(const QString& reply) override;

    qint32 mRegisterOpen = 0;  // non-zero: registration is open
};
