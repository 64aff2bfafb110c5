/*
 * Serves one TLS client connection for the fake service. Bytes from the socket go into a
 * FakeHttpParser, each complete request is handed to the service's dispatch(), and the replies are
 * written back in request order. m_busy keeps one request in flight, so pipelined requests wait in
 * the parser until the previous reply is out. A delayed reply comes back later through a timer,
 * and a reply the service is holding stays parked until resumeParked(). m_exchangeOpen pairs each
 * exchangeStarted() with one exchangeFinished(), whether the reply was sent, dropped or cut off by
 * the connection closing.
 */
#include "tests/fakeservice/FakeConnection.h"

#include "tests/fakeservice/FakeService.h"

#include <QScopeGuard>
#include <QSslSocket>
#include <QTimer>

#include <utility>

namespace {

// How long the connection still takes in (and drops) what a client sends after an error reply,
// so the client reads the reply instead of a reset.
constexpr int kLingerMs = 1000;

// Looks through every Connection header and splits each value on commas, so "Connection: Upgrade,
// close" finds close. Names and tokens compare case-insensitively.
bool hasConnectionToken(const FakeRequest& request, const QByteArray& token) {
    for (const auto& [name, value] : request.headers) {
        if (name.compare("Connection", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray& item : value.split(',')) {
            if (item.trimmed().compare(token, Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    return false;
}

// HTTP/1.0 keeps the connection only when keep-alive is asked for. Any other version keeps it
// unless close is asked for.
bool wantsKeepAlive(const FakeRequest& request) {
    if (request.version == "HTTP/1.0")
        return hasConnectionToken(request, "keep-alive");
    return !hasConnectionToken(request, "close");
}

// For these statuses respond() sends neither a body nor a Content-Length.
bool statusHasNoBody(int status) {
    return (status >= 100 && status < 200) || status == 204 || status == 304;
}

}  // namespace

FakeConnection::FakeConnection(QSslSocket* socket, FakeService* service, qint64 maxHeaderBytes,
                               qint64 maxBodyBytes, QObject* parent)
    : QObject(parent),
      m_socket(socket),
      m_service(service),
      m_parser(maxHeaderBytes, maxBodyBytes) {
    // The connection owns the socket from here on, so the socket is deleted with the connection.
    m_socket->setParent(this);
    connect(m_socket, &QIODevice::readyRead, this, &FakeConnection::readIncoming);
    // Both plain and encrypted write progress lead to checkFlushed, because whenFlushed waits for
    // both buffers to empty.
    connect(m_socket, &QIODevice::bytesWritten, this, &FakeConnection::checkFlushed);
    connect(m_socket, &QSslSocket::encryptedBytesWritten, this, &FakeConnection::checkFlushed);
    connect(m_socket, &QAbstractSocket::disconnected, this, &FakeConnection::closed);
    // A socket that is already gone is closed on a later event-loop pass, so closed() and its
    // deleteLater never run inside the constructor.
    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        QTimer::singleShot(0, this, &FakeConnection::closed);
        return;
    }
    // Bytes may have arrived with the handshake, before the signals were connected.
    if (m_socket->bytesAvailable() > 0)
        QTimer::singleShot(0, this, &FakeConnection::readIncoming);
}

// Leaves the service's held set and settles an open exchange first. It then cuts its signal links,
// so abort() cannot call back into closed() on an object being destroyed.
FakeConnection::~FakeConnection() {
    m_service->unpark(this);
    finishExchange();
    m_socket->disconnect(this);
    m_socket->abort();
}

// Reached on disconnect. It counts the exchange as finished, stops further reads and deletes the
// object on a later event-loop pass.
void FakeConnection::closed() {
    finishExchange();
    m_closing = true;
    deleteLater();
}

void FakeConnection::readIncoming() {
    // Bytes are read out even while closing so the socket keeps draining, but they are dropped
    // then. While a reply is pending, new bytes only queue in the parser.
    const QByteArray bytes = m_socket->readAll();
    if (m_closing)
        return;
    m_parser.append(bytes);
    if (!m_busy)
        processNext();
}

void FakeConnection::processNext() {
    // Replies sent from inside the loop come back here through respond(): no recursion, so a
    // long run of pipelined requests cannot exhaust the stack.
    if (m_processing)
        return;
    m_processing = true;
    // The guard clears the flag on every return from the loop.
    const auto done = qScopeGuard([this] { m_processing = false; });
    while (!m_busy && !m_closing) {
        FakeRequest request;
        switch (m_parser.next(&request)) {
            case FakeHttpParser::Result::NeedMore:
                // The interim reply is written only when the parser is waiting for a body that the
                // client holds back until 100 Continue arrives.
                if (m_parser.takeContinueRequest())
                    m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
                return;
            case FakeHttpParser::Result::Error:
                respondWithError(m_parser.errorStatus());
                return;
            case FakeHttpParser::Result::Request: {
                // The loop stops here until respond() clears m_busy.
                m_busy = true;
                m_exchangeOpen = true;
                m_service->exchangeStarted();
                const FakeReply reply = m_service->dispatch(request);
                if (reply.delayMs > 0) {
                    // A timer owned by this connection: a connection that ends first takes it
                    // along.
                    QTimer::singleShot(reply.delayMs, this,
                                       [this, request, reply] { deliver(request, reply); });
                    return;
                }
                // An immediate keep-alive reply clears m_busy inside respond(). The nested
                // processNext() returns at once because m_processing is set, so it is this loop
                // that goes on to the next pipelined request.
                deliver(request, reply);
                break;
            }
        }
    }
}

void FakeConnection::deliver(const FakeRequest& request, const FakeReply& reply) {
    // A parked reply keeps m_busy set, so no later request is answered ahead of it.
    if (m_service->parkIfHolding(this)) {
        m_parked = true;
        m_parkedRequest = request;
        m_parkedReply = reply;
        return;
    }
    respond(request, reply);
}

void FakeConnection::resumeParked() {
    if (!m_parked)
        return;
    m_parked = false;
    // std::exchange empties the parked copies before respond() runs.
    respond(std::exchange(m_parkedRequest, {}), std::exchange(m_parkedReply, {}));
}

void FakeConnection::respond(const FakeRequest& request, const FakeReply& reply) {
    if (m_closing)
        return;
    // Drops the connection without sending a single byte of reply.
    if (reply.closeWithoutReply) {
        finishExchange();
        m_closing = true;
        m_socket->disconnectFromHost();
        return;
    }

    // A length that lies leaves the connection out of step, so it always ends after such a reply.
    const bool keepAlive =
        wantsKeepAlive(request) && reply.announcedLength < 0 && !reply.dropMidBody;
    const bool noBody = statusHasNoBody(reply.status);
    // HEAD still gets the Content-Length of the full body, but the body itself is not sent.
    const QByteArray body = (noBody || request.method == "HEAD") ? QByteArray() : reply.body;

    QByteArray head;
    // Interim replies go out ahead of the final status line, in the same write.
    for (const FakeReply::Interim& interim : reply.interim) {
        head += "HTTP/1.1 " + QByteArray::number(interim.status) + " " +
                FakeReply::reasonPhrase(interim.status) + "\r\n";
        for (const auto& [name, value] : interim.headers)
            head += name + ": " + value + "\r\n";
        head += "\r\n";
    }
    head += "HTTP/1.1 " + QByteArray::number(reply.status) + " " +
            FakeReply::reasonPhrase(reply.status) + "\r\n";
    head += "Server: tovan-fakeservice\r\n";
    if (!reply.contentType.isEmpty())
        head += "Content-Type: " + reply.contentType + "\r\n";
    // announcedLength, when 0 or more, replaces the true size. Example: with a 10-byte body and
    // announcedLength 20, Content-Length says 20 and 10 bytes follow.
    if (!noBody) {
        const qint64 length =
            reply.announcedLength >= 0 ? reply.announcedLength : qint64(reply.body.size());
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    }
    for (const auto& [name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    head += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    head += "\r\n";

    // Sends the headers and the first half of the body, for example 5 bytes of an 11-byte body,
    // and then cuts the connection.
    if (reply.dropMidBody) {
        m_socket->write(head + body.left(body.size() / 2));
        finishExchange();
        m_closing = true;
        // Abort only once the half has left, or the client might not even see the headers.
        whenFlushed([this] {
            // Not from inside the socket's own signal.
            QMetaObject::invokeMethod(
                this, [this] { m_socket->abort(); }, Qt::QueuedConnection);
        });
        return;
    }

    m_socket->write(head + body);
    finishExchange();
    // The slot opens again, and processNext() takes the next pipelined request if the parser
    // already holds one.
    if (keepAlive) {
        m_busy = false;
        processNext();
    } else {
        m_closing = true;
        m_socket->disconnectFromHost();  // after the reply has been sent
    }
}

// Used for parser errors. m_closing is set first, so readIncoming drops whatever follows. The
// reply always says close, and disconnectFromHost waits until the written bytes have been sent.
void FakeConnection::respondWithError(int status) {
    m_closing = true;
    FakeReply reply = FakeReply::page(status);
    const QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " " +
                            FakeReply::reasonPhrase(status) +
                            "\r\nContent-Type: " + reply.contentType +
                            "\r\nContent-Length: " + QByteArray::number(reply.body.size()) +
                            "\r\nConnection: close\r\n\r\n";
    m_socket->write(head + reply.body);
    QTimer::singleShot(kLingerMs, this, [this] { m_socket->disconnectFromHost(); });
}

// The flag lets closed(), the destructor and the reply paths all call this while the service hears
// of each exchange only once.
void FakeConnection::finishExchange() {
    if (m_exchangeOpen) {
        m_exchangeOpen = false;
        m_service->exchangeFinished();
    }
}

// Only one action can wait at a time, so a second call replaces the first. checkFlushed runs at
// once as well, in case nothing is left to write.
void FakeConnection::whenFlushed(std::function<void()> action) {
    m_onFlushed = std::move(action);
    m_socket->flush();
    checkFlushed();
}

// Runs only when both the plain and the encrypted write buffers are empty. The action is moved out
// and the member cleared before the call, so it runs only once.
void FakeConnection::checkFlushed() {
    if (!m_onFlushed || m_socket->bytesToWrite() > 0 || m_socket->encryptedBytesToWrite() > 0)
        return;
    const auto action = std::move(m_onFlushed);
    m_onFlushed = nullptr;
    action();
}
