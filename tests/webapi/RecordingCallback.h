#pragma once

#include "webapi/WebAPI_Callback.h"

#include <QList>

#include <chrono>
#include <mutex>
#include <thread>

// A result receiver for tests: keeps a copy of every record with the thread it arrived on.
class RecordingCallback : public WebAPI_Callback {
public:
    struct Result {
        TDataCallback_tag data;
        std::thread::id thread;
    };

    void OnCallback(TDataCallback_tag data) override;

    // Spins the calling thread's event loop until at least n results have arrived; false after
    // the time-out.
    bool waitForResults(int n, std::chrono::milliseconds timeout = std::chrono::seconds(20));

    QList<Result> results() const;
    int count() const;
    // The last result; a default record when there is none.
    TDataCallback_tag last() const;
    void clear();

private:
    mutable std::mutex m_mutex;
    QList<Result> m_results;
};
