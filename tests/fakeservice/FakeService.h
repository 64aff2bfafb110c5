#pragma once

#include "tests/fakeservice/FakeReply.h"
#include "tests/fakeservice/FakeRequest.h"
#include "tests/fakeservice/FakeState.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class FakeConnection;
class QSslConfiguration;
class QThread;

// The freight service as tests see it: an HTTPS server on 127.0.0.1 that answers on its own
// thread, so a test may block in a client call while the server replies. A path is answered by
// a scripted reply when one is queued, else by its handler (the operation's real behaviour),
// else by a served file, else 404. Every request received is recorded. All methods are
// thread-safe; handlers run on the server thread.
class FakeService {
public:
    using Handler = std::function<FakeReply(const FakeRequest&)>;

    struct Options {
        QString certFile;  // PEM certificate, optionally followed by its chain
        QString keyFile;   // PEM private key (EC or RSA), unencrypted
        quint16 port = 0;  // 0: chosen by the system
        qint64 maxHeaderBytes = 64 * 1024;
        qint64 maxBodyBytes = 64 * 1024 * 1024;
    };

    explicit FakeService(Options options);
    ~FakeService();
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

    // Starts listening; false with a reason in errorString() when the certificate, the key or
    // the port cannot be used.
    bool start();
    // Closes every connection and joins the server thread. Safe to call twice.
    void stop();
    bool isRunning() const;
    QString errorString() const;

    quint16 port() const;
    QString baseUrl() const;                    // "https://localhost:PORT"
    QString baseUrlByAddress() const;           // "https://127.0.0.1:PORT"
    QString url(const QByteArray& path) const;  // baseUrl() + path

    void setHandler(const QByteArray& path, Handler handler);
    void removeHandler(const QByteArray& path);
    // The handler installed for path (empty when none), e.g. to wrap it.
    Handler handler(const QByteArray& path) const;
    // Paths are matched as sent, without the query: "/vd/user/login".
    // Queues reply for the next `times` requests to path, ahead of its handler; -1 keeps it for
    // good (and so hides anything queued after it). Replies queued for one path are used in
    // order.
    void script(const QByteArray& path, FakeReply reply, int times = 1);
    void clearScripts();
    // Answers GET and HEAD on path with content (as application/octet-stream), announcing
    // announcedLength as Content-Length when it is not -1.
    void serveFile(const QByteArray& path, QByteArray content, qint64 announcedLength = -1);

    QList<FakeRequest> requests() const;
    QList<FakeRequest> requestsFor(const QByteArray& path) const;
    void clearRequests();
    // Waits until at least count requests have been recorded in all; false after timeout.
    bool waitForRequests(int count, std::chrono::milliseconds timeout);

    // The most requests in hand at once, each counted from its last byte received until its
    // reply was handed to the connection (a scripted delay included).
    int maxConcurrentExchanges() const;
    void resetConcurrency();

    // While held, replies wait when they are due (after any delay) and stay counted as in hand,
    // until released; for tests of how many requests a client runs at once.
    void holdReplies();
    void releaseReplies();

    FakeState& state() { return m_state; }

private:
    friend class FakeConnection;

    struct Script {
        FakeReply reply;
        int times;
    };

    void runServer(const QSslConfiguration& tls);
    // Records the request and picks its reply (server thread).
    FakeReply dispatch(const FakeRequest& request);
    // Keeps the reply's body as a sample for the fuzz targets' seeds when asked to.
    static void keepSample(const QByteArray& path, const FakeReply& reply);
    void exchangeStarted();
    void exchangeFinished();
    // Parks a connection's due reply while replies are held; false when they are not.
    bool parkIfHolding(FakeConnection* connection);
    void unpark(FakeConnection* connection);

    const Options m_options;
    FakeState m_state;
    std::unique_ptr<QThread> m_thread;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;  // requests recorded, server started
    bool m_listenDone = false;
    bool m_listening = false;
    QString m_error;
    quint16 m_port = 0;
    QHash<QByteArray, Handler> m_handlers;
    QHash<QByteArray, QList<Script>> m_scripts;
    struct ServedFile {
        QByteArray content;
        qint64 announcedLength;
    };
    QHash<QByteArray, ServedFile> m_files;
    QList<FakeRequest> m_requests;
    bool m_holding = false;
    QList<FakeConnection*> m_parked;
    int m_activeExchanges = 0;
    int m_maxExchanges = 0;
};
