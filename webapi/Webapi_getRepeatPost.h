#pragma once

#include "webapi/Webapi_base_New.h"
#include "webapi/repeatpostinfo_tag.h"

#include <QList>
#include <QString>

// Whose repeat-post schedules to list.
struct RepeatBasePara : public TokenPara {
    qint32 userid = 0;
};

// Lists the repeat-post schedules of one member ("msg/get_repeat_upload_status"), newest first.
// The list is replaced only by a reply that parsed completely, "addTime"s included; any failure
// leaves the previous list as it was. Results are valid from MSG_GET_REPEAT_POST_RESULT until
// the object is started again.
class Webapi_getRepeatPost : public Webapi_base_New {
public:
    explicit Webapi_getRepeatPost(WebAPI_Callback* callback);

    void OnResponse(qint32 status) override;
    CRequestPara* GetRequestPara() override;
    qint32 ParseResponse(const QString& reply) override;

    qint32 GetCount() const;
    // The record at a 0-based index; an empty record for an index out of range.
    repeatpostinfo_tag GetItem(qint32 index) const;
    void AddItem(const repeatpostinfo_tag& item);
    void ClearItems();

    // An "addTime" as whole seconds since 1970: its first 19 characters read as the local time
    // "yyyy-MM-dd hh:mm:ss". False when they do not form a valid time.
    static bool AddTimeSeconds(const QString& addTime, qint64& seconds);
    // seconds(b) - seconds(a), limited to the 32-bit range: negative puts a before b, so the
    // newest comes first. Throws ParseError when either time does not parse.
    static qint32 CompareRepeatPostTime(const repeatpostinfo_tag& a, const repeatpostinfo_tag& b);

    QList<repeatpostinfo_tag> mList;
    RepeatBasePara mPara;
};
