/*
 * Runs one worker thread over a mutex and condition variable that guard all its flags. Resume sets
 * m_woken, Terminate sets m_terminated, and Execute waits for either one. After each run the
 * worker asks the pool for the next request, and it keeps running without sleeping for as long as
 * the pool hands one back. m_running holds the request in flight so AbortRunning can reach it from
 * another thread. m_ended, set once the body returns, is what WaitForEnd waits on.
 */
#include "webapi/GetWebDataThread_New.h"

#include "core/GuardedCall.h"
#include "core/Log.h"
#include "webapi/ThreadPoolManager_New.h"
#include "webapi/Webapi_base_New.h"

#include <exception>

GetWebDataThread_New::GetWebDataThread_New(ThreadPoolManager_New* pool) : mPool(pool) {
    // The thread starts at once and sleeps until it is given its first request.
    m_thread = std::thread([this] {
        Execute();
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_ended = true;
        }
        m_changed.notify_all();
    });
}

GetWebDataThread_New::~GetWebDataThread_New() {
    Terminate();
    Join();
}

void GetWebDataThread_New::SetRequest(Webapi_base_New* request) {
    std::lock_guard<std::mutex> guard(m_lock);
    mRequest = request;
}

void GetWebDataThread_New::Resume() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_woken = true;
    }
    m_changed.notify_all();
}

void GetWebDataThread_New::Terminate() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_terminated = true;
    }
    m_changed.notify_all();
}

void GetWebDataThread_New::AbortRunning() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_running)
        m_running->Abort();
}

bool GetWebDataThread_New::WaitForEnd(int timeoutMs) {
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                              [this] { return m_ended; });
}

void GetWebDataThread_New::Join() {
    // Joining from the worker's own thread would throw, so join happens only from another thread.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

std::thread::id GetWebDataThread_New::threadId() const {
    return m_thread.get_id();
}

void GetWebDataThread_New::Execute() {
    for (;;) {
        Webapi_base_New* request = nullptr;
        {
            std::unique_lock<std::mutex> guard(m_lock);
            m_changed.wait(guard, [this] { return m_woken || m_terminated; });
            if (m_terminated)
                return;
            // Clearing m_woken under the lock consumes the wake-up, so one Resume gives one pass
            // through the loop.
            m_woken = false;
            request = mRequest;
        }
        while (request) {
            {
                std::lock_guard<std::mutex> guard(m_lock);
                m_running = request;
            }
            runGuarded(request);
            {
                std::lock_guard<std::mutex> guard(m_lock);
                m_running = nullptr;
                // m_terminated is checked before the pool is asked, so a terminated worker takes
                // no further request.
                if (m_terminated)
                    return;
            }
            request = mPool->ReleaseThread(this);
            if (request) {
                std::lock_guard<std::mutex> guard(m_lock);
                mRequest = request;
            }
        }
    }
}

void GetWebDataThread_New::runGuarded(Webapi_base_New* request) {
    // A request that throws must not take its worker with it: the pool keeps all its workers.
    guardedCall([request] { request->Run(); },
                [this](const QString& what) {
                    writeLog(LogLevel::Error, mPool->mName, "request ended by exception: " + what);
                });
}
