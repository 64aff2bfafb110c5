#pragma once

#include <QtGlobal>

// One demand for a list page or a search page.
struct UserDataEvent {
    qint32 mOffset = 0;       // the grid's top row when the demand was made (0: a new list)
    qint32 mLimit = 200;      // rows to ask for
    qint32 mMsgType = 0;      // the view: view code - 1
    bool mIsInit = false;     // starts a new list or search: its counts are reset first
    qint32 mIndex = 0;        // sequence number in its queue, from 1
    quint32 mGeneration = 0;  // the list's or search's generation when the demand was made
};
