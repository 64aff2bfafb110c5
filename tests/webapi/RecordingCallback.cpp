/*
 * Keeps every record passed to OnCallback together with the id of the thread it came on. One mutex
 * guards the list, since records may arrive on worker threads while the test thread reads.
 */
#include "tests/webapi/RecordingCallback.h"

#include "tests/support/TestSupport.h"

void RecordingCallback::OnCallback(TDataCallback_tag data) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_results.append({std::move(data), std::this_thread::get_id()});
}

bool RecordingCallback::waitForResults(int n, std::chrono::milliseconds timeout) {
    // Polls count() through waitFor, so the test thread's event loop keeps running while records
    // arrive.
    return TestSupport::waitFor([this, n] { return count() >= n; }, timeout);
}

QList<RecordingCallback::Result> RecordingCallback::results() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_results;
}

int RecordingCallback::count() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return int(m_results.size());
}

TDataCallback_tag RecordingCallback::last() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_results.isEmpty() ? TDataCallback_tag() : m_results.last().data;
}

void RecordingCallback::clear() {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_results.clear();
}
