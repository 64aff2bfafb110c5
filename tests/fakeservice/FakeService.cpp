/*
 * Runs an HTTPS test server on its own thread and answers each request with a scripted reply, a
 * handler's reply or a served file, recording every request it sees. start() loads the certificate
 * and key, launches runServer() and blocks until the listener reports success or failure. stop()
 * ends that thread's event loop and joins it. Accepted sockets are handed to FakeConnection
 * objects together with this service. All state shared with the test thread is guarded by m_mutex,
 * and m_changed wakes waiters once listening is settled or a request is recorded.
 */
#include "tests/fakeservice/FakeService.h"

#include "tests/fakeservice/FakeConnection.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QThread>

#include <exception>

namespace {

constexpr std::chrono::seconds kStartTimeout(10);

}  // namespace

FakeService::FakeService(Options options) : m_options(std::move(options)) {}

FakeService::~FakeService() {
    stop();
}

bool FakeService::start() {
    // A second start() while listening fails and leaves the running server alone.
    if (isRunning()) {
        std::lock_guard guard(m_mutex);
        m_error = QStringLiteral("already running");
        return false;
    }
    // Stores the reason under the lock and returns false, so errorString() explains every early
    // exit.
    auto failWith = [this](const QString& error) {
        std::lock_guard guard(m_mutex);
        m_error = error;
        return false;
    };
    if (!QSslSocket::supportsSsl())
        return failWith(QStringLiteral("no TLS backend available"));

    const QList<QSslCertificate> chain = QSslCertificate::fromPath(
        m_options.certFile, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
    if (chain.isEmpty() || chain.first().isNull())
        return failWith(QStringLiteral("cannot read the certificate %1").arg(m_options.certFile));
    QFile keyFile(m_options.keyFile);
    if (!keyFile.open(QIODevice::ReadOnly))
        return failWith(QStringLiteral("cannot open the key %1").arg(m_options.keyFile));
    const QByteArray keyPem = keyFile.readAll();
    QSslKey key;
    // The key's algorithm is not known in advance. EC, RSA and DSA are tried in turn, and the
    // first one that parses is used.
    for (QSsl::KeyAlgorithm algorithm : {QSsl::Ec, QSsl::Rsa, QSsl::Dsa}) {
        key = QSslKey(keyPem, algorithm, QSsl::Pem, QSsl::PrivateKey);
        if (!key.isNull())
            break;
    }
    if (key.isNull())
        return failWith(QStringLiteral("cannot read the key %1").arg(m_options.keyFile));

    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(key);
    // No client certificate is requested, and handshakes older than TLS 1.2 are refused.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    tls.setProtocol(QSsl::TlsV1_2OrLater);

    {
        // State is reset before the thread exists, so a previous run's flags cannot satisfy the
        // wait below.
        std::lock_guard guard(m_mutex);
        m_listenDone = false;
        m_listening = false;
        m_error.clear();
        m_port = 0;
    }
    // The TLS configuration is captured by value, so the thread keeps its own copy after start()
    // returns.
    m_thread.reset(QThread::create([this, tls] { runServer(tls); }));
    m_thread->setObjectName(QStringLiteral("FakeService"));
    m_thread->start();

    std::unique_lock lock(m_mutex);
    // Waits at most 10 seconds for runServer to set m_listenDone. A failed listen also sets it,
    // together with its own error text.
    const bool done = m_changed.wait_for(lock, kStartTimeout, [this] { return m_listenDone; });
    const bool listening = done && m_listening;
    if (!done)
        m_error = QStringLiteral("the server thread did not start");
    lock.unlock();
    // On any failure, stop() joins the thread and resets it, so a later start() begins from
    // nothing.
    if (!listening)
        stop();
    return listening;
}

void FakeService::stop() {
    if (!m_thread)
        return;
    // quit() ends the event loop that runServer() is blocked in. runServer() then closes the
    // server and its connections go away.
    m_thread->quit();
    m_thread->wait();
    m_thread.reset();
    std::lock_guard guard(m_mutex);
    m_listening = false;
    // Exchanges cut short by the stop count as finished.
    m_activeExchanges = 0;
}

void FakeService::runServer(const QSslConfiguration& tls) {
    QSslServer server;
    server.setSslConfiguration(tls);
    // A high pending limit keeps the server accepting when many clients connect at once.
    server.setMaxPendingConnections(1000);
    // Connections are destroyed (and their sockets closed) before the listener.
    QObject connections;

    // Only the loopback address is bound. serverPort() reports the port actually chosen, which
    // also covers a port of 0.
    const bool listening = server.listen(QHostAddress(QHostAddress::LocalHost), m_options.port);
    {
        std::lock_guard guard(m_mutex);
        m_listenDone = true;
        m_listening = listening;
        if (listening)
            m_port = server.serverPort();
        else
            m_error = QStringLiteral("cannot listen on 127.0.0.1:%1: %2")
                          .arg(m_options.port)
                          .arg(server.errorString());
    }
    // Notified after the lock is released, so the woken start() can take the lock at once.
    m_changed.notify_all();
    if (!listening)
        return;

    QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, &connections, [&] {
        // Drains every pending socket on each signal, because one signal can stand for several
        // connections.
        while (server.hasPendingConnections()) {
            auto* socket = qobject_cast<QSslSocket*>(server.nextPendingConnection());
            // Each FakeConnection is given this service, the header and body size limits from the
            // options, and the connections object declared above.
            if (socket)
                new FakeConnection(socket, this, m_options.maxHeaderBytes, m_options.maxBodyBytes,
                                   &connections);
        }
    });

    // A local loop is needed because the thread runs a plain function from QThread::create and has
    // no event loop of its own.
    QEventLoop loop;
    loop.exec();
    server.close();
}

bool FakeService::isRunning() const {
    std::lock_guard guard(m_mutex);
    return m_listening;
}

QString FakeService::errorString() const {
    std::lock_guard guard(m_mutex);
    return m_error;
}

quint16 FakeService::port() const {
    std::lock_guard guard(m_mutex);
    return m_port;
}

QString FakeService::baseUrl() const {
    // Uses the same port as baseUrlByAddress(), reached here by host name and there by IP literal.
    return QStringLiteral("https://localhost:%1").arg(port());
}

QString FakeService::baseUrlByAddress() const {
    return QStringLiteral("https://127.0.0.1:%1").arg(port());
}

QString FakeService::url(const QByteArray& path) const {
    return baseUrl() + QString::fromUtf8(path);
}

void FakeService::setHandler(const QByteArray& path, Handler handler) {
    std::lock_guard guard(m_mutex);
    m_handlers.insert(path, std::move(handler));
}

FakeService::Handler FakeService::handler(const QByteArray& path) const {
    std::lock_guard guard(m_mutex);
    return m_handlers.value(path);
}

void FakeService::removeHandler(const QByteArray& path) {
    std::lock_guard guard(m_mutex);
    m_handlers.remove(path);
}

void FakeService::script(const QByteArray& path, FakeReply reply, int times) {
    // times is a number of uses, or -1 for no limit. 0 and other negative values are ignored.
    if (times == 0 || times < -1)
        return;
    std::lock_guard guard(m_mutex);
    // Scripts for one path queue in order. The first is served until its count runs out, then the
    // next one takes over.
    m_scripts[path].append(Script{std::move(reply), times});
}

void FakeService::clearScripts() {
    std::lock_guard guard(m_mutex);
    m_scripts.clear();
}

void FakeService::serveFile(const QByteArray& path, QByteArray content, qint64 announcedLength) {
    std::lock_guard guard(m_mutex);
    m_files.insert(path, ServedFile{std::move(content), announcedLength});
}

QList<FakeRequest> FakeService::requests() const {
    std::lock_guard guard(m_mutex);
    return m_requests;
}

QList<FakeRequest> FakeService::requestsFor(const QByteArray& path) const {
    std::lock_guard guard(m_mutex);
    QList<FakeRequest> matching;
    for (const FakeRequest& request : m_requests) {
        if (request.path == path)
            matching.append(request);
    }
    return matching;
}

void FakeService::clearRequests() {
    std::lock_guard guard(m_mutex);
    m_requests.clear();
}

bool FakeService::waitForRequests(int count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    // Counts every request recorded since the last clearRequests(). Returns false if fewer than
    // count have arrived when timeout expires.
    return m_changed.wait_for(lock, timeout, [&] { return m_requests.size() >= count; });
}

int FakeService::maxConcurrentExchanges() const {
    std::lock_guard guard(m_mutex);
    return m_maxExchanges;
}

void FakeService::resetConcurrency() {
    std::lock_guard guard(m_mutex);
    // Starting from the exchanges still open, rather than from 0, keeps them counted in the next
    // maximum.
    m_maxExchanges = m_activeExchanges;
}

void FakeService::exchangeStarted() {
    std::lock_guard guard(m_mutex);
    ++m_activeExchanges;
    m_maxExchanges = qMax(m_maxExchanges, m_activeExchanges);
}

void FakeService::exchangeFinished() {
    std::lock_guard guard(m_mutex);
    // After stop() sets the count to zero, a late finish must not drive it below zero.
    if (m_activeExchanges > 0)
        --m_activeExchanges;
}

void FakeService::holdReplies() {
    std::lock_guard guard(m_mutex);
    m_holding = true;
}

void FakeService::releaseReplies() {
    std::lock_guard guard(m_mutex);
    m_holding = false;
    // Under the lock: a parked connection unparks itself (under the same lock) before it goes.
    for (FakeConnection* connection : std::as_const(m_parked))
        QMetaObject::invokeMethod(connection, &FakeConnection::resumeParked, Qt::QueuedConnection);
    // Cleared under the same lock, so the list never names a connection that has already been told
    // to resume.
    m_parked.clear();
}

bool FakeService::parkIfHolding(FakeConnection* connection) {
    std::lock_guard guard(m_mutex);
    if (!m_holding)
        return false;
    m_parked.append(connection);
    return true;
}

void FakeService::unpark(FakeConnection* connection) {
    std::lock_guard guard(m_mutex);
    m_parked.removeAll(connection);
}

void FakeService::keepSample(const QByteArray& path, const FakeReply& reply) {
    // Where the fuzz targets' seed replies come from (scripts/make-fuzz-corpus.py): a few
    // distinct bodies of each operation, when TOVAN_FAKE_REPLY_SAMPLES names a folder.
    static const QString folder = qEnvironmentVariable("TOVAN_FAKE_REPLY_SAMPLES");
    // The folder is read once per process, and only successful, non-empty replies are kept.
    if (folder.isEmpty() || reply.status != 200 || reply.body.isEmpty())
        return;
    // Drops the leading '/' and turns the remaining slashes into underscores: /vd/file gives
    // vd_file.
    const QString stem = QString::fromUtf8(path).remove(0, 1).replace(QLatin1Char('/'), '_');
    QDir dir(folder);
    dir.mkpath(QStringLiteral("."));
    // Keeps at most six files per operation. Each file name carries the body's hash in hex, and
    // NewOnly skips a body whose file already exists.
    if (dir.entryList({stem + QStringLiteral("-*")}, QDir::Files).size() >= 6)
        return;
    QFile file(dir.filePath(stem + QStringLiteral("-%1.json").arg(qHash(reply.body), 0, 16)));
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        file.write(reply.body);
}

FakeReply FakeService::dispatch(const FakeRequest& request) {
    Handler handler;
    std::optional<ServedFile> file;
    {
        std::lock_guard guard(m_mutex);
        // Every request is recorded, and waitForRequests() woken, before any reply is chosen.
        m_requests.append(request);
        m_changed.notify_all();

        // Precedence is: a script, then a handler, then a served file, then a 404 page.
        const auto scripts = m_scripts.find(request.path);
        if (scripts != m_scripts.end() && !scripts->isEmpty()) {
            Script& next = scripts->first();
            const FakeReply reply = next.reply;
            // A count of -1 never counts down. A positive count removes the script when it reaches
            // 0, so times 2 serves two requests.
            if (next.times > 0 && --next.times == 0)
                scripts->removeFirst();
            return reply;
        }
        // The handler and file are copied under the lock and used after it is released. A slow
        // handler then holds no lock while it runs.
        handler = m_handlers.value(request.path);
        const auto served = m_files.constFind(request.path);
        if (served != m_files.constEnd())
            file = *served;
    }

    if (handler) {
        // A throwing handler is a bug in the test's fake, shown to the client as a server error.
        try {
            const FakeReply reply = handler(request);
            // Only handler replies are sampled; scripted and file replies are not.
            keepSample(request.path, reply);
            return reply;
        } catch (const std::exception& e) {
            return FakeReply::raw(500, QByteArray("handler failed: ") + e.what());
        } catch (...) {
            return FakeReply::raw(500, "handler failed");
        }
    }
    if (file) {
        // A served file answers only GET and HEAD. Other methods get a 405 page that lists both in
        // Allow.
        if (request.method != "GET" && request.method != "HEAD") {
            FakeReply reply = FakeReply::page(405);
            reply.headers.append({QByteArray("Allow"), QByteArray("GET, HEAD")});
            return reply;
        }
        FakeReply reply = FakeReply::raw(200, file->content, "application/octet-stream");
        // The stored announcedLength is passed on, so a file can be served with a Content-Length
        // that differs from its content.
        reply.announcedLength = file->announcedLength;
        return reply;
    }
    return FakeReply::page(404);
}
