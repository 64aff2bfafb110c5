#pragma once

#include "webapi/TokenPara.h"

#include <QString>
#include <QtGlobal>

// Parameters of a publish: the member's token, the member's user id, the message kind (1-4 or
// 10) and the text as the publishing dialog prepared it. Also the base of a repeat post's
// parameters.
struct UploadMsgPara : public TokenPara {
    qint32 userid = 0;
    qint32 type = 0;
    QString content;
};
