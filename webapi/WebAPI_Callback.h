#pragma once

#include "webapi/TDataCallback_tag.h"

// Receiver of request results. OnCallback runs on the thread that ran the request (a pool
// worker, or the feed's own thread) and gets its own copy of the record.
class WebAPI_Callback {
public:
    virtual ~WebAPI_Callback() = default;
    virtual void OnCallback(TDataCallback_tag data) = 0;
};
