#pragma once

#include "core/LockedValue.h"
#include "webapi/Webapi_base_New.h"

#include <QList>
#include <QString>
#include <QtGlobal>

// One text advert of the main window's bottom bar.
struct TAdver_Tag2 {
    qint32 id = 0;
    QString short_msg;  // the line shown in the bar
    QString full_msg;   // the bar's hint
    QString url;        // opened when the bar is clicked
};

// Fetches the text adverts and the top advert picture's link ("other/get_text_advert",
// REQ_GET_TEXT_ADVERT). Each successful reply appends its adverts to mAdverts and, when it names
// one, replaces GlobalValUtil's mTopAdvUrl; a failed or unreadable reply changes neither.
//
// The main window's advert timer reads the list while a later run may append to it, so the list
// is reached through its lock (mAdverts.get() for a copy).
class Webapi_getADV : public Webapi_base_New {
public:
    explicit Webapi_getADV(WebAPI_Callback* callback);

    void OnResponse(qint32 status) override;
    CRequestPara* GetRequestPara() override;
    qint32 ParseResponse(const QString& reply) override;

    LockedValue<QList<TAdver_Tag2>> mAdverts;
    qint32 mLimit = 1000;  // the most adverts asked for
};
