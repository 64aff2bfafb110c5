#pragma once

#include "tests/fakeservice/FakeHttpParser.h"
#include "tests/fakeservice/FakeReply.h"

#include <QObject>

#include <functional>

class FakeService;
class QSslSocket;
class QTimer;

// One client connection of the fake service, on the server thread: reads requests, answers them
// one at a time in order (keep-alive and pipelined requests included) and carries out the
// misbehaviour a reply asks for. Deletes itself when the connection ends.
class FakeConnection : public QObject {
    Q_OBJECT
public:
    FakeConnection(QSslSocket* socket, FakeService* service, qint64 maxHeaderBytes,
                   qint64 maxBodyBytes, QObject* parent);
    ~FakeConnection() override;

    // Sends the reply parked while the service held replies.
    void resumeParked();

private:
    void readIncoming();
    void processNext();
    // The reply is due: park it while replies are held, else send it.
    void deliver(const FakeRequest& request, const FakeReply& reply);
    void respond(const FakeRequest& request, const FakeReply& reply);
    void respondWithError(int status);
    void finishExchange();
    // Runs action once everything written has left for the network.
    void whenFlushed(std::function<void()> action);
    void checkFlushed();
    void closed();

    QSslSocket* m_socket;
    FakeService* m_service;
    FakeHttpParser m_parser;
    bool m_busy = false;          // a request is being answered
    bool m_exchangeOpen = false;  // counted in the service's concurrency figures
    bool m_closing = false;       // no more requests are read
    bool m_processing = false;    // inside processNext()
    std::function<void()> m_onFlushed;
    bool m_parked = false;
    FakeRequest m_parkedRequest;
    FakeReply m_parkedReply;
};
