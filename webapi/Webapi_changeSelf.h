#pragma once

#include "webapi/Webapi_base_New.h"

#include <QString>
#include <QtGlobal>

// The last step of a self-update, run by the new executable's first start (REQ_CHANGE_SELF): the
// old executable is deleted and the running one takes its name. No network exchange; the result
// is always 0.
class Webapi_changeSelf : public Webapi_base_New {
public:
    explicit Webapi_changeSelf(WebAPI_Callback* callback);

    qint32 DoRequest() override;
    void OnResponse(qint32 status) override;
    CRequestPara* GetRequestPara() override;

    // Deletes oldExe when it exists and, only when it is gone, renames runningExe to it. Each
    // step is logged; the result is 0.
    static qint32 ChangeName(const QString& oldExe, const QString& runningExe);
};
