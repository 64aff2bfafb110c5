#pragma once

#include "platform/MessageBoxService.h"
#include "tests/fakeservice/FakeService.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The world every web-client and feed test runs in, set up once per test process on first use
// (call it from the test's main thread):
// - one fake service on 127.0.0.1 with the test server certificate and every operation installed;
// - the HTTPS transport trusting the test CA besides the system store;
// - the core singletons, with their data folder inside the test's private folder and the URL
//   table built for host "localhost" and the fake's port ("https://localhost:PORT/vd/...");
// - DEBUG and TRACE lines written to the log, so tests can read what was logged;
// - a message-box sink that records every box instead of showing it.
// The fake is stopped when the application object goes away.
class WebapiTestEnvironment {
public:
    struct Box {
        MessageBoxRequest request;
        bool onUiThread = false;
    };

    // The environment; starts it on the first call. A fake that cannot start fails the test
    // that asked and every later one.
    static WebapiTestEnvironment& get();

    FakeService& service() { return *m_service; }
    FakeState& state() { return m_service->state(); }
    quint16 port() const { return m_service->port(); }
    // The URL table's entry 0: "https://localhost:PORT/vd/".
    QByteArray apiBase() const;
    // apiBase() + path, e.g. apiUrl("user/login").
    QByteArray apiUrl(const QByteArray& path) const;

    // Between tests: forgets scripts, recorded requests and boxes, releases held replies and
    // resets the concurrency count. The fake's data (members, messages) is kept.
    void reset();
    // Also forgets every member, message and counter of the fake.
    void resetState();

    // Boxes shown so far (in order), and how many; clearBoxes forgets them.
    QList<Box> boxes() const;
    int boxCount() const;
    void clearBoxes();
    // Spins the event loop until at least n boxes were shown; false after the time-out.
    bool waitForBoxes(int n, int timeoutMs = 10000) const;

    // The log: logMark() is where the log file ends now, logSince(mark) every line written after
    // it (the lines of workers still running included).
    qint64 logMark() const;
    QByteArray logSince(qint64 mark) const;
    // How many lines since mark have this level name ("ERROR", "WARN", ...) and tag and hold
    // `text` (any text when empty).
    int countLogLines(qint64 mark, const QByteArray& level, const QByteArray& tag,
                      const QByteArray& text = QByteArray()) const;

    bool ok() const { return m_ok; }

private:
    WebapiTestEnvironment();
    void start();
    QString logFilePath() const;

    FakeService* m_service = nullptr;
    bool m_ok = false;
};
