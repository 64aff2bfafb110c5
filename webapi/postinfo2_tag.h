#pragma once

#include <QMetaType>
#include <QString>

// One message row of the live feed. Rows are made once, when their buffer is built, and then
// overwritten in place for the whole run; whoever keeps a row beyond its buffer's lock keeps a
// copy (plain assignment copies every field).
struct postinfo2_tag {
    qint32 id = -1;          // message id ("id")
    qint32 userid = -1;      // poster's user id ("userid")
    qint32 status = -1;      // 1 deal done, 2 deleted, anything else a plain message
    qint32 type = -1;        // 1 拼箱, 2 散货, 3 铁路, 4 车聘, 10 飞箱
    QString showContent;     // content in its one-line display form (painted, matched)
    QString content;         // the text exactly as received
    QString showDate;        // "hh:mm" today, "昨天 hh:mm" other days, "null" kept
    QString postDate;        // "post_date" as received ("yyyy-MM-dd hh:mm:ss"): the real day
    qint32 isauth = -1;      // 1 certified poster; 0 in the own-message views
    qint32 typeIcon = -1;    // icon of grid column 0 (from the type)
    qint32 sourceIcon = -1;  // column 2: 5 own views, 8 own message, 10 phone app, else 7
    qint32 authIcon = -1;    // column 3: 6 own views, 4 certified, else 3

    bool operator==(const postinfo2_tag&) const = default;
};

Q_DECLARE_METATYPE(postinfo2_tag)
