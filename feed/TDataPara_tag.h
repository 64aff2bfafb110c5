#pragma once

#include <QByteArray>
#include <QtGlobal>

// The parameters of the feed's last request of one kind (list page, new messages, search).
struct TDataPara_tag {
    QByteArray token;
    quint32 session = 0;  // the login the token belongs to (LoginSession's number)
    qint32 offset = 0;    // the window offset
    qint32 limit = 200;   // rows asked for
    qint32 type = 0;      // the view: view code - 1
    qint32 maxMsgId = 0;  // newest message id known of the list or the search
    qint32 startid = 0;   // new messages: the list's newest known message id
    qint32 userid = 0;    // the logged-in member
    qint32 way = 0;       // searches: 1 any keyword, 2 every keyword
};
