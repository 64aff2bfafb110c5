#pragma once

#include <QtGlobal>

// One demand for the messages newer than the newest one the list knows.
struct NewDataEvent {
    qint32 mMsgType = 0;  // the view: view code - 1
    qint32 mIndex = 0;    // sequence number in its queue, from 1
};
