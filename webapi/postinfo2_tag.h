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
    qint32 sourceIcon = -1;  // column 2: one of the source icons below
    qint32 authIcon = -1;    // column 3: one of the certification icons below

    // The icons of columns 2 and 3, by their index in the grid's image list.
    static constexpr qint32 kIconNotCertified = 3;
    static constexpr qint32 kIconCertified = 4;
    static constexpr qint32 kIconOwnView = 5;      // source, in the own-message views
    static constexpr qint32 kIconOwnViewAuth = 6;  // certification, in the own-message views
    static constexpr qint32 kIconOther = 7;        // sent from a computer by another member
    static constexpr qint32 kIconOwnMessage = 8;   // the member's own message
    static constexpr qint32 kIconPhoneApp = 10;    // sent from the phone app

    bool operator==(const postinfo2_tag&) const = default;
};

Q_DECLARE_METATYPE(postinfo2_tag)
