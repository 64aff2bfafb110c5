#pragma once

#include <QString>
#include <QtGlobal>

// One repeat-post schedule of a list reply.
struct repeatpostinfo_tag {
    qint32 id = 0;    // "id": what a deletion sends back
    qint32 type = 0;  // "type": message kind
    // "content" in its one-line form (TextRoutines::NormalizeText). Kept as Unicode: characters
    // outside the Chinese code page survive.
    QString content;
    qint32 time_type = 0;      // "time_type": 1-8 a preset interval, 99 a typed one
    qint32 times = 0;          // "times": repetitions ordered
    qint32 remain_times = 0;   // "remain_times": repetitions still to come
    qint32 time_interval = 0;  // "time_interval": seconds between repetitions
    bool selected = false;     // never changed by the request
    QString addTime;           // "addTime" as received: "yyyy-MM-dd hh:mm:ss"
};
