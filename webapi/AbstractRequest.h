#pragma once

#include "webapi/SyncObject.h"

#include <QtGlobal>

namespace TP {

// A unit of work carried out on the calling thread; the message feed builds its synchronous list
// request on it. Nothing runs one on the request pool.
class AbstractRequest {
public:
    AbstractRequest() = default;
    virtual ~AbstractRequest() = default;
    AbstractRequest(const AbstractRequest&) = delete;
    AbstractRequest& operator=(const AbstractRequest&) = delete;

    // Carries the work out and returns its status (0 success).
    virtual qint32 Execute() = 0;

protected:
    SyncObject mSync;
};

}  // namespace TP
