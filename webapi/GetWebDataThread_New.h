#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

class ThreadPoolManager_New;
class Webapi_base_New;

// One worker of the request pool. It sleeps until it is given a request, runs it, asks the pool
// for the next waiting one and sleeps again when there is none. A request that throws is logged
// and the worker goes on. It ends only when terminated.
class GetWebDataThread_New {
public:
    explicit GetWebDataThread_New(ThreadPoolManager_New* pool);
    // Terminates and joins the thread.
    ~GetWebDataThread_New();
    GetWebDataThread_New(const GetWebDataThread_New&) = delete;
    GetWebDataThread_New& operator=(const GetWebDataThread_New&) = delete;

    // The request to run when the worker is next woken.
    void SetRequest(Webapi_base_New* request);
    // Wakes the worker for the request set last. A wake-up given before the worker went to sleep
    // is kept, so the request runs exactly once.
    void Resume();

    // Tells the thread to end: a request it was given but has not begun is not run.
    void Terminate();
    // Aborts the exchange of the request running now, if any.
    void AbortRunning();
    // Waits until the thread body has ended; false after `timeoutMs`.
    bool WaitForEnd(int timeoutMs);
    // Joins the thread once its body has ended.
    void Join();

    std::thread::id threadId() const;

    Webapi_base_New* mRequest = nullptr;
    ThreadPoolManager_New* mPool;

protected:
    // The thread body.
    void Execute();

private:
    void runGuarded(Webapi_base_New* request);

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_woken = false;
    bool m_terminated = false;
    bool m_ended = false;
    Webapi_base_New* m_running = nullptr;
    std::thread m_thread;
};
