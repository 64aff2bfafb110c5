#pragma once

#include "tests/fakeservice/FakeRequest.h"

#include <QByteArray>

// Splits the bytes received on one connection into HTTP/1.x requests: fixed-length and chunked
// bodies, pipelined requests, and size caps on the header block and the body. A malformed or
// oversized request ends parsing with an error status to answer before closing.
class FakeHttpParser {
public:
    enum class Result { NeedMore, Request, Error };

    FakeHttpParser(qint64 maxHeaderBytes, qint64 maxBodyBytes);

    void append(const QByteArray& bytes);

    // Takes the next complete request out of the buffer into *request.
    Result next(FakeRequest* request);

    // After Error: the status to answer (400, 413, 431, 501, 505) and a short reason.
    int errorStatus() const { return m_errorStatus; }
    QByteArray errorText() const { return m_errorText; }

    // True once per request whose headers asked for "100-continue" while its body is still
    // missing: the caller answers "100 Continue" so the client sends the body at once.
    bool takeContinueRequest();

private:
    enum class State {
        RequestLine,
        Headers,
        Body,
        ChunkSize,
        ChunkData,
        ChunkEnd,
        Trailers,
        Failed
    };

    // The next line (without CR LF) from the buffer, or false when no full line has arrived.
    bool takeLine(QByteArray* line);
    Result fail(int status, const QByteArray& text);
    Result parseRequestLine(const QByteArray& line);
    Result parseHeaderLine(const QByteArray& line);
    Result headersDone();
    void compact();

    const qint64 m_maxHeaderBytes;
    const qint64 m_maxBodyBytes;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    State m_state = State::RequestLine;
    qint64 m_headerBytes = 0;  // header block (or trailer) bytes taken so far
    qint64 m_remaining = 0;    // body or chunk bytes still to take
    bool m_continuePending = false;
    FakeRequest m_current;
    int m_errorStatus = 0;
    QByteArray m_errorText;
};
