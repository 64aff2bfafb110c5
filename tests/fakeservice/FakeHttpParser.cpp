/*
 * A state machine that cuts an append-only buffer into HTTP requests. next() loops over the
 * states, taking one line at a time for the request line, headers, chunk framing and trailers, and
 * raw bytes for bodies. It stops when a request is complete, when more bytes are needed, or when
 * an error fails the parser for good. m_pos marks how far the buffer has been read, and compact()
 * drops the bytes already read. Header bytes are counted across calls in m_headerBytes and reset
 * for each request, and a failure clears the buffer and refuses any further input.
 */
#include "tests/fakeservice/FakeHttpParser.h"

namespace {

// The longest chunk-size line accepted; real ones are a few hex digits.
constexpr qsizetype kMaxChunkLine = 1024;

// The token characters allowed in HTTP methods and field names.
bool isTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return QByteArray("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(const QByteArray& text) {
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (!isTokenChar(c))
            return false;
    }
    return true;
}

// Only digits pass, so signs, blanks and empty text fail. That is why "Content-Length: -3" is
// rejected with 400.
bool isDigits(const QByteArray& text) {
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

}  // namespace

FakeHttpParser::FakeHttpParser(qint64 maxHeaderBytes, qint64 maxBodyBytes)
    : m_maxHeaderBytes(maxHeaderBytes), m_maxBodyBytes(maxBodyBytes) {}

// After a failure, new bytes are dropped, so nothing past a bad request is ever parsed.
void FakeHttpParser::append(const QByteArray& bytes) {
    if (m_state != State::Failed)
        m_buffer.append(bytes);
}

// Reading the flag clears it, so the caller writes 100 Continue at most once per request.
bool FakeHttpParser::takeContinueRequest() {
    const bool pending = m_continuePending;
    m_continuePending = false;
    return pending;
}

// Takes both CR LF and a bare LF as the line end, and removes only a CR that sits just before the
// LF. Both "ab\r\n" and "ab\n" give "ab".
bool FakeHttpParser::takeLine(QByteArray* line) {
    const qsizetype end = m_buffer.indexOf('\n', m_pos);
    if (end < 0)
        return false;
    qsizetype length = end - m_pos;
    if (length > 0 && m_buffer.at(end - 1) == '\r')
        --length;
    *line = m_buffer.mid(m_pos, length);
    m_pos = end + 1;
    return true;
}

// Clearing the buffer here, together with append() refusing input, keeps any request that follows
// the bad one from being read.
FakeHttpParser::Result FakeHttpParser::fail(int status, const QByteArray& text) {
    m_state = State::Failed;
    m_errorStatus = status;
    m_errorText = text;
    m_buffer.clear();
    m_pos = 0;
    m_continuePending = false;
    return Result::Error;
}

void FakeHttpParser::compact() {
    if (m_pos > 0) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
}

FakeHttpParser::Result FakeHttpParser::next(FakeRequest* request) {
    while (true) {
        switch (m_state) {
            case State::Failed:
                return Result::Error;

            case State::RequestLine:
            case State::Headers:
            case State::Trailers: {
                const qsizetype before = m_pos;
                QByteArray line;
                if (!takeLine(&line)) {
                    // With no full line yet, the partial line still counts toward the cap. An
                    // endless header line therefore fails with 431 instead of growing the buffer
                    // without bound.
                    if (m_headerBytes + (m_buffer.size() - m_pos) > m_maxHeaderBytes)
                        return fail(431, "header block too large");
                    compact();
                    return Result::NeedMore;
                }
                // The line end counts too. Example: with a 256-byte cap, a header line carrying a
                // 300-byte value ends over the cap and fails.
                m_headerBytes += m_pos - before;
                if (m_headerBytes > m_maxHeaderBytes)
                    return fail(431, "header block too large");
                Result result = Result::NeedMore;
                if (m_state == State::RequestLine) {
                    if (line.isEmpty())
                        continue;  // blank lines before a request are allowed
                    result = parseRequestLine(line);
                } else if (m_state == State::Headers) {
                    result = line.isEmpty() ? headersDone() : parseHeaderLine(line);
                } else if (line.isEmpty()) {
                    // Trailer lines are read one by one without being stored, until the blank line
                    // that completes a chunked request.
                    m_state = State::RequestLine;  // trailers are read and dropped
                    result = Result::Request;
                }
                if (result == Result::Error)
                    return result;
                if (result == Result::Request) {
                    *request = std::move(m_current);
                    m_current = FakeRequest();
                    m_headerBytes = 0;
                    m_continuePending = false;
                    compact();
                    return Result::Request;
                }
                continue;
            }

            case State::Body:
            case State::ChunkData: {
                // Copies as much of the body or chunk as has arrived, and m_remaining carries the
                // rest over to later calls. Example: Content-Length 10 with 3 bytes present takes
                // 3, leaves 7 and returns NeedMore.
                const qint64 available = m_buffer.size() - m_pos;
                const qint64 take = qMin(available, m_remaining);
                m_current.body.append(m_buffer.constData() + m_pos, take);
                m_pos += take;
                m_remaining -= take;
                compact();
                if (m_remaining > 0)
                    return Result::NeedMore;
                if (m_state == State::ChunkData) {
                    // The data must be followed directly by a line end, which ChunkEnd checks.
                    m_state = State::ChunkEnd;
                    continue;
                }
                m_state = State::RequestLine;
                *request = std::move(m_current);
                m_current = FakeRequest();
                m_headerBytes = 0;
                m_continuePending = false;
                return Result::Request;
            }

            case State::ChunkSize:
            case State::ChunkEnd: {
                QByteArray line;
                if (!takeLine(&line)) {
                    // Header bytes are not counted in the chunk states, so a chunk line without
                    // its end is capped by kMaxChunkLine instead.
                    if (m_buffer.size() - m_pos > kMaxChunkLine)
                        return fail(400, "chunk line too long");
                    compact();
                    return Result::NeedMore;
                }
                if (m_state == State::ChunkEnd) {
                    // Bytes before the line end mean the chunk held more than its size said. For
                    // example, size 2 followed by "abc" leaves "c" here.
                    if (!line.isEmpty())
                        return fail(400, "chunk data longer than its size");
                    m_state = State::ChunkSize;
                    continue;
                }
                // Chunk extensions after ';' are ignored. Allowing at most 15 hex digits keeps the
                // value within 60 bits, so toLongLong cannot overflow.
                const qsizetype semicolon = line.indexOf(';');
                const QByteArray sizeText = (semicolon < 0 ? line : line.left(semicolon)).trimmed();
                bool ok = !sizeText.isEmpty() && sizeText.size() <= 15;
                const qint64 size = ok ? sizeText.toLongLong(&ok, 16) : 0;
                if (!ok || size < 0)
                    return fail(400, "bad chunk size");
                // The cap covers the sum of all chunks. With a 64-byte cap, chunks of 0x20 and
                // then 0x21 make 32 + 33 = 65 and fail on the second size line, before its data
                // arrives.
                if (m_current.body.size() + size > m_maxBodyBytes)
                    return fail(413, "body too large");
                if (size == 0) {
                    // The zero chunk leads into the trailers, whose bytes count against the header
                    // cap from zero.
                    m_state = State::Trailers;
                    m_headerBytes = 0;
                } else {
                    m_remaining = size;
                    m_state = State::ChunkData;
                }
                continue;
            }
        }
    }
}

FakeHttpParser::Result FakeHttpParser::parseRequestLine(const QByteArray& line) {
    // Splitting on single spaces means two spaces in a row give four parts and fail.
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() != 3 || !isToken(parts[0]) || parts[1].isEmpty())
        return fail(400, "malformed request line");
    if (!parts[1].startsWith('/') && !(parts[0] == "OPTIONS" && parts[1] == "*"))
        return fail(400, "unsupported request target");
    for (char c : parts[1]) {
        // Control bytes, the space and DEL are refused anywhere in the target.
        if (uchar(c) <= 0x20 || c == 0x7f)
            return fail(400, "bad character in request target");
    }
    // Any other HTTP version gets 505, and anything that does not start with HTTP/ gets 400.
    if (parts[2] != "HTTP/1.1" && parts[2] != "HTTP/1.0")
        return fail(parts[2].startsWith("HTTP/") ? 505 : 400, "unsupported HTTP version");
    m_current.method = parts[0];
    m_current.target = parts[1];
    // path is the target cut at the first '?', so /vd/a?x=1 gives /vd/a.
    const qsizetype mark = parts[1].indexOf('?');
    m_current.path = mark < 0 ? parts[1] : parts[1].left(mark);
    m_current.version = parts[2];
    m_state = State::Headers;
    return Result::NeedMore;
}

FakeHttpParser::Result FakeHttpParser::parseHeaderLine(const QByteArray& line) {
    // Folded continuation lines are refused rather than joined to the previous header.
    if (line.startsWith(' ') || line.startsWith('\t'))
        return fail(400, "folded header line");
    const qsizetype colon = line.indexOf(':');
    // The name must be a non-empty token that reaches right up to the colon, so "X-A : 1" fails on
    // the blank.
    if (colon <= 0 || !isToken(line.left(colon)))
        return fail(400, "malformed header line");
    // Only the value is trimmed. Names keep their spelling and order, duplicates included.
    const QByteArray value = line.mid(colon + 1).trimmed();
    for (char c : value) {
        if (c == '\0' || c == '\r' || c == '\n')
            return fail(400, "bad character in header value");
    }
    m_current.headers.append({line.left(colon), value});
    return Result::NeedMore;
}

FakeHttpParser::Result FakeHttpParser::headersDone() {
    QByteArray transferEncoding;
    QByteArray contentLength;
    bool haveTransferEncoding = false;
    bool haveContentLength = false;
    for (const auto& [name, value] : m_current.headers) {
        if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
            // Several Transfer-Encoding headers are joined with commas before the exact comparison
            // below.
            transferEncoding += (haveTransferEncoding ? "," : "") + value;
            haveTransferEncoding = true;
        } else if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            // Repeated lengths must agree; "5, 5" in one header counts as repeated too.
            for (const QByteArray& item : value.split(',')) {
                const QByteArray length = item.trimmed();
                if (!isDigits(length) || (haveContentLength && length != contentLength))
                    return fail(400, "bad Content-Length");
                contentLength = length;
                haveContentLength = true;
            }
        }
    }
    // Host is required for HTTP/1.1 but not for HTTP/1.0.
    if (m_current.version == "HTTP/1.1" && !m_current.hasHeader("Host"))
        return fail(400, "missing Host header");

    const bool wantsContinue =
        m_current.header("Expect").trimmed().compare("100-continue", Qt::CaseInsensitive) == 0;
    if (haveTransferEncoding) {
        // A length next to a transfer coding is how requests get smuggled: refuse both.
        if (haveContentLength)
            return fail(400, "both Transfer-Encoding and Content-Length");
        // Only the exact single coding "chunked" is accepted, so a list such as "gzip, chunked"
        // gets 501.
        if (transferEncoding.trimmed().compare("chunked", Qt::CaseInsensitive) != 0)
            return fail(501, "unsupported transfer coding");
        m_state = State::ChunkSize;
        m_continuePending = wantsContinue;
        return Result::NeedMore;
    }
    if (haveContentLength) {
        // More than 18 digits could overflow qint64, so such a length is answered 413 as too
        // large, not 400.
        bool ok = contentLength.size() <= 18;
        const qint64 length = ok ? contentLength.toLongLong(&ok) : 0;
        if (!ok || length > m_maxBodyBytes)
            return fail(413, "body too large");
        // A length of 0 falls through and yields a request with no body.
        if (length > 0) {
            m_remaining = length;
            m_state = State::Body;
            // 100 Continue is wanted only when the body has not yet arrived along with the
            // headers.
            m_continuePending = wantsContinue && m_buffer.size() - m_pos < length;
            return Result::NeedMore;
        }
    }
    m_state = State::RequestLine;
    return Result::Request;
}
