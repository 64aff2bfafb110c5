/*
 * Tests FakeService end to end over real HTTPS on loopback. The clients are libcurl through
 * CurlExchange, raw QSslSocket sessions for pipelining and malformed input, and the standalone
 * program under QProcess. The fixture starts a fresh service with the "server" certificate for
 * each test, and the clients trust ca.crt. Client calls block on the test thread while the service
 * answers on its own thread; postLater() moves a client onto a std::async thread when several must
 * be in flight at once. Parameterised suites cover scripted replies, lying Content-Length values,
 * request limits, concurrency counting, certificate trust and start failures.
 */
#include "tests/fakeservice/CurlExchange.h"
#include "tests/fakeservice/FakeOperations.h"
#include "tests/fakeservice/FakeService.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <future>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Gives libcurl's global init and cleanup exactly one run per test process, around all tests.
class CurlEnvironment : public ::testing::Environment {
public:
    void SetUp() override { curl_global_init(CURL_GLOBAL_DEFAULT); }
    void TearDown() override { curl_global_cleanup(); }
};

// The variable exists only so that registration happens during static initialisation. gtest takes
// ownership of the environment.
const auto* const g_curlEnvironment = ::testing::AddGlobalTestEnvironment(new CurlEnvironment);

QString caFile() {
    return TestSupport::certPath("ca.crt");
}

// For example, "server" becomes server.crt and server.key in the test certificate directory.
FakeService::Options optionsFor(const QString& certName) {
    FakeService::Options options;
    options.certFile = TestSupport::certPath(certName + ".crt");
    options.keyFile = TestSupport::certPath(certName + ".key");
    return options;
}

// Bounds every wait on a client thread, so a hung exchange fails the test instead of blocking the
// run.
template <typename T>
bool ready(const std::future<T>& future, std::chrono::milliseconds timeout = 15s) {
    return future.wait_for(timeout) == std::future_status::ready;
}

class FakeServiceTest : public ::testing::Test {
protected:
    void SetUp() override { startWith(optionsFor("server")); }

    // A nonzero port shows that the system picked a real port for the default port of 0.
    void startWith(const FakeService::Options& options) {
        service = std::make_unique<FakeService>(options);
        ASSERT_TRUE(service->start()) << service->errorString().toStdString();
        ASSERT_NE(service->port(), 0);
    }

    CurlResult get(const QByteArray& path) {
        return CurlExchange::get(service->url(path), caFile());
    }
    CurlResult post(const QByteArray& path, const QByteArray& body,
                    const QList<QByteArray>& headers = {}) {
        return CurlExchange::post(service->url(path), caFile(), body, headers);
    }
    // The URL and body are copied into the task, so the background client does not touch the
    // fixture while it runs.
    std::future<CurlResult> postLater(const QByteArray& path, const QByteArray& body = "x=1") {
        const QString url = service->url(path);
        return std::async(std::launch::async,
                          [url, body] { return CurlExchange::post(url, caFile(), body); });
    }

    std::unique_ptr<FakeService> service;
};

struct ScriptCase {
    const char* name;
    FakeReply reply;
    long status;
    QByteArray body;
    QByteArray contentType;
};

class FakeServiceScripts : public FakeServiceTest,
                           public ::testing::WithParamInterface<ScriptCase> {};

// Content-Length must match the body exactly, including 0 for the empty 403 body.
TEST_P(FakeServiceScripts, AnswersWithTheScriptedReply) {
    const ScriptCase& c = GetParam();
    service->script("/vd/msg/get_sub", c.reply);
    const CurlResult result = post("/vd/msg/get_sub", "token=t");
    ASSERT_EQ(result.code, CURLE_OK) << result.error.toStdString();
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.body, c.body);
    EXPECT_EQ(result.header("Content-Type"), c.contentType);
    EXPECT_EQ(result.header("Content-Length"), QByteArray::number(c.body.size()));
}

FakeReply withHeader(FakeReply reply, const QByteArray& name, const QByteArray& value) {
    reply.headers.append({name, value});
    return reply;
}

// Each expected JSON body lists keys in alphabetical order, as QJsonDocument writes objects. Raw
// replies without a content type arrive as text/plain;charset=UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Replies, FakeServiceScripts,
    ::testing::Values(
        ScriptCase{"service_envelope", FakeReply::service(0, QJsonArray{1, 2}), 200,
                   R"({"data":[1,2],"msg":"ok","status":0})", "application/json;charset=UTF-8"},
        ScriptCase{"service_error_without_data", FakeReply::service(203, {}, "token invalid"), 200,
                   R"({"msg":"token invalid","status":203})", "application/json;charset=UTF-8"},
        ScriptCase{
            "chinese_text",
            FakeReply::service(0, QJsonObject{{"content", u"上海到北京 13812345678"_qs}}), 200,
            QByteArray(R"({"data":{"content":"上海到北京 13812345678"},"msg":"ok","status":0})"),
            "application/json;charset=UTF-8"},
        ScriptCase{"malformed_json", FakeReply::raw(200, "{\"status\":0,", "application/json"), 200,
                   "{\"status\":0,", "application/json"},
        ScriptCase{"server_error", FakeReply::raw(501, "not here"), 501, "not here",
                   "text/plain;charset=UTF-8"},
        ScriptCase{"forbidden_empty_body", FakeReply::raw(403, ""), 403, "",
                   "text/plain;charset=UTF-8"},
        ScriptCase{"extra_header", withHeader(FakeReply::json(200, {{"a", 1}}), "X-Extra", "yes"),
                   200, R"({"a":1})", "application/json;charset=UTF-8"}),
    [](const ::testing::TestParamInfo<ScriptCase>& info) { return info.param.name; });

// Traced: two 101s, then the single 102, then the handler's 0 for the rest. The endless script on
// /vd/other answers every time, and once the scripts are cleared that path, which has no handler,
// falls through to 404.
TEST_F(FakeServiceTest, ScriptsRunOutInOrderBeforeTheHandlerAnswers) {
    service->setHandler("/vd/op", [](const FakeRequest&) { return FakeReply::service(0); });
    service->script("/vd/op", FakeReply::service(101), 2);
    service->script("/vd/op", FakeReply::service(102));
    service->script("/vd/other", FakeReply::service(999), -1);

    QList<QByteArray> bodies;
    for (int i = 0; i < 5; ++i)
        bodies.append(post("/vd/op", "").body);
    EXPECT_EQ(bodies,
              (QList<QByteArray>{R"({"msg":"ok","status":101})", R"({"msg":"ok","status":101})",
                                 R"({"msg":"ok","status":102})", R"({"msg":"ok","status":0})",
                                 R"({"msg":"ok","status":0})"}));

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(post("/vd/other", "").body, R"({"msg":"ok","status":999})");
    service->clearScripts();
    EXPECT_EQ(post("/vd/other", "").status, 404);
}

TEST_F(FakeServiceTest, HandlerSeesTheRequestAndAThrowingHandlerGives500) {
    service->setHandler("/vd/echo", [](const FakeRequest& request) {
        return FakeReply::service(0, QJsonObject{{"a", request.formValues().value("a")}});
    });
    service->setHandler("/vd/broken", [](const FakeRequest&) -> FakeReply {
        throw std::runtime_error("bad fake");
    });
    EXPECT_EQ(post("/vd/echo", "a=%E4%B8%8A").body, R"({"data":{"a":"上"},"msg":"ok","status":0})");
    const CurlResult broken = post("/vd/broken", "");
    EXPECT_EQ(broken.status, 500);
    // The exception's message reaches the 500 body.
    EXPECT_TRUE(broken.body.contains("bad fake"));
    // The server thread survived the exception.
    EXPECT_EQ(post("/vd/echo", "a=1").status, 200);
}

TEST_F(FakeServiceTest, UnknownPathGives404WithAPage) {
    const CurlResult result = get("/vd/nothing/here?x=1");
    ASSERT_EQ(result.code, CURLE_OK) << result.error.toStdString();
    EXPECT_EQ(result.status, 404);
    EXPECT_TRUE(result.header("Content-Type").startsWith("text/html"));
    EXPECT_TRUE(result.body.contains("404 Not Found"));
    ASSERT_EQ(service->requests().size(), 1);
    // The recorded target keeps the query, even though path matching ignores it.
    EXPECT_EQ(service->requests().first().target, "/vd/nothing/here?x=1");
}

TEST_F(FakeServiceTest, DelayedReplyDoesNotHoldUpOtherClients) {
    FakeReply slow = FakeReply::service(0);
    slow.delayMs = 1500;
    service->script("/vd/slow", slow);

    QElapsedTimer clock;
    clock.start();
    auto slowResult = postLater("/vd/slow");
    // Waiting ensures the slow request is at the server before the quick one is sent; otherwise
    // the quick one could arrive first and prove nothing.
    ASSERT_TRUE(service->waitForRequests(1, 10s));

    // Answered while the slow reply is still being held back.
    const CurlResult quick = post("/vd/quick", "");
    EXPECT_EQ(quick.status, 404);
    EXPECT_EQ(slowResult.wait_for(0ms), std::future_status::timeout);

    ASSERT_TRUE(ready(slowResult));
    const CurlResult result = slowResult.get();
    EXPECT_EQ(result.code, CURLE_OK) << result.error.toStdString();
    EXPECT_EQ(result.body, R"({"msg":"ok","status":0})");
    EXPECT_GE(clock.elapsed(), 1500);
}

// The 64 KiB body is cut partway through. libcurl reports either a partial file or a receive
// error, depending on where the close lands.
TEST_F(FakeServiceTest, DroppedConnectionMidBodyIsAClientError) {
    FakeReply reply = FakeReply::raw(200, QByteArray(64 * 1024, 'd'));
    reply.dropMidBody = true;
    service->script("/vd/drop", reply);
    const CurlResult result = post("/vd/drop", "");
    EXPECT_TRUE(result.code == CURLE_PARTIAL_FILE || result.code == CURLE_RECV_ERROR)
        << result.code << " " << result.error.toStdString();
    EXPECT_LT(result.body.size(), reply.body.size());
    // The server goes on after the abort.
    EXPECT_EQ(get("/vd/x").status, 404);
}

TEST_F(FakeServiceTest, CloseWithoutReplyGivesNothing) {
    FakeReply reply;
    reply.closeWithoutReply = true;
    service->script("/vd/close", reply);
    const CurlResult result = post("/vd/close", "a=1");
    EXPECT_EQ(result.code, CURLE_GOT_NOTHING) << result.error.toStdString();
    EXPECT_EQ(result.status, 0);
    // A request answered only by closing the connection is still recorded.
    EXPECT_EQ(service->requestsFor("/vd/close").size(), 1);
}

struct LengthCase {
    const char* name;
    qint64 announced;
    CURLcode code;
    QByteArray bodySeen;
};

class FakeServiceLyingLength : public FakeServiceTest,
                               public ::testing::WithParamInterface<LengthCase> {};

// The body is always ten bytes. Announcing 25 leaves the client short (a partial file), announcing
// 4 makes it stop at "0123", and announcing 0 gives an empty body.
TEST_P(FakeServiceLyingLength, ClientSeesTheAnnouncedLength) {
    const LengthCase& c = GetParam();
    FakeReply reply = FakeReply::raw(200, "0123456789");
    reply.announcedLength = c.announced;
    service->script("/vd/len", reply);
    const CurlResult result = post("/vd/len", "");
    EXPECT_EQ(result.code, c.code) << result.error.toStdString();
    EXPECT_EQ(result.header("Content-Length"), QByteArray::number(c.announced));
    EXPECT_EQ(result.body, c.bodySeen);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, FakeServiceLyingLength,
    ::testing::Values(LengthCase{"longer", 25, CURLE_PARTIAL_FILE, "0123456789"},
                      LengthCase{"shorter", 4, CURLE_OK, "0123"},
                      LengthCase{"zero", 0, CURLE_OK, ""}),
    [](const ::testing::TestParamInfo<LengthCase>& info) { return info.param.name; });

TEST_F(FakeServiceTest, RedirectIsNotFollowed) {
    service->script("/vd/user/login",
                    FakeReply::redirect("https://elsewhere.example/vd/user/login"));
    service->script("/vd/moved", FakeReply::redirect("/vd/user/login", 301));
    const CurlResult result = post("/vd/user/login", "username=a");
    ASSERT_EQ(result.code, CURLE_OK) << result.error.toStdString();
    EXPECT_EQ(result.status, 302);
    EXPECT_EQ(result.header("Location"), "https://elsewhere.example/vd/user/login");
    const CurlResult relative = post("/vd/moved", "");
    EXPECT_EQ(relative.status, 301);
    EXPECT_EQ(relative.header("Location"), "/vd/user/login");
    // Only the two requests the test sent are recorded, so neither Location header was fetched.
    EXPECT_EQ(service->requestsFor("/vd/user/login").size(), 1);
    EXPECT_EQ(service->requests().size(), 2);
}

// The body carries non-ASCII, NUL and 0xff bytes. The custom headers repeat X-First and pad
// x-second with spaces, to show that order, case and duplicates survive.
TEST_F(FakeServiceTest, RecordsTheRequestByteForByte) {
    const QByteArray body = "username=" + QByteArray("张伟").toPercentEncoding() +
                            "&note=%26%3D%2B%25&raw=a+b&=&" + QByteArray("上海&=+%") +
                            QByteArray("\0\x01\xff", 3);
    const CurlResult result = post("/vd/user/login?v=1&x=%20", body,
                                   {"Content-Type: application/x-www-form-urlencoded", "X-First: 1",
                                    "x-second:  two  ", "X-First: again"});
    ASSERT_EQ(result.code, CURLE_OK) << result.error.toStdString();

    const QList<FakeRequest> recorded = service->requestsFor("/vd/user/login");
    ASSERT_EQ(recorded.size(), 1);
    const FakeRequest& request = recorded.first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/vd/user/login?v=1&x=%20");
    EXPECT_EQ(request.path, "/vd/user/login");
    EXPECT_EQ(request.query(), "v=1&x=%20");
    EXPECT_EQ(request.body, body);
    EXPECT_EQ(request.header("content-length"), QByteArray::number(body.size()));
    EXPECT_EQ(request.header("HOST"), "localhost:" + QByteArray::number(service->port()));

    QList<QPair<QByteArray, QByteArray>> custom;
    for (const auto& header : request.headers) {
        if (header.first.compare("x-first", Qt::CaseInsensitive) == 0 ||
            header.first.compare("x-second", Qt::CaseInsensitive) == 0)
            custom.append(header);
    }
    // Surrounding spaces are trimmed ("  two  " becomes "two"), and header() returns the first of
    // duplicate names.
    const QList<QPair<QByteArray, QByteArray>> expected{
        {"X-First", "1"}, {"x-second", "two"}, {"X-First", "again"}};
    EXPECT_EQ(custom, expected);
    EXPECT_EQ(request.header("X-First"), "1");

    const QMap<QString, QString> form = request.formValues();
    EXPECT_EQ(form.value("username"), u"张伟"_qs);
    EXPECT_EQ(form.value("note"), "&=+%");
    // A form value keeps '+' as a literal plus, not a space.
    EXPECT_EQ(form.value("raw"), "a+b");
}

TEST_F(FakeServiceTest, ChunkedUploadAndExpectContinueArrive) {
    // The 18-byte prefix plus 500 times 15 UTF-8 bytes makes 7518 bytes, sent below as 23 chunks
    // of at most 333 bytes.
    const QByteArray body =
        QByteArray("token=abc&content=") + QByteArray("上海到北京").repeated(500);
    CurlExchange chunked(caFile());
    chunked.setMethod("POST");
    chunked.setBody(body);
    chunked.setChunked(333);
    ASSERT_EQ(chunked.perform(service->url("/vd/chunked")).code, CURLE_OK);

    // The client would wait a minute for "100 Continue" and give up after 10 s.
    CurlExchange expecting(caFile());
    expecting.setMethod("POST");
    expecting.setBody(body);
    expecting.addHeader("Expect: 100-continue");
    expecting.setExpectTimeoutMs(60000);
    expecting.setTimeoutMs(10000);
    const CurlResult result = expecting.perform(service->url("/vd/expect"));
    ASSERT_EQ(result.code, CURLE_OK) << result.error.toStdString();
    EXPECT_EQ(result.status, 404);

    const QList<FakeRequest> recorded = service->requests();
    ASSERT_EQ(recorded.size(), 2);
    EXPECT_EQ(recorded[0].header("Transfer-Encoding"), "chunked");
    EXPECT_EQ(recorded[0].body, body);
    EXPECT_EQ(recorded[1].header("Expect"), "100-continue");
    EXPECT_EQ(recorded[1].body, body);
}

TEST_F(FakeServiceTest, KeepAliveServesSeveralRequestsOnOneConnection) {
    CurlExchange exchange(caFile());
    exchange.setMethod("POST");
    exchange.setBody("a=1");
    const CurlResult first = exchange.perform(service->url("/vd/one"));
    const CurlResult second = exchange.perform(service->url("/vd/two"));
    ASSERT_EQ(first.code, CURLE_OK);
    ASSERT_EQ(second.code, CURLE_OK);
    // newConnections counts the connections libcurl opened for that exchange, so 0 means the first
    // one was reused.
    EXPECT_EQ(first.newConnections, 1);
    EXPECT_EQ(second.newConnections, 0);

    // Asked to close, the server closes: the next exchange needs a new connection.
    exchange.addHeader("Connection: close");
    const CurlResult closing = exchange.perform(service->url("/vd/three"));
    EXPECT_EQ(closing.header("Connection"), "close");
    const CurlResult after = exchange.perform(service->url("/vd/four"));
    ASSERT_EQ(after.code, CURLE_OK);
    EXPECT_EQ(after.newConnections, 1);
    EXPECT_EQ(service->requests().size(), 4);
}

// Whether bytes hold at least `count` whole replies (headers and Content-Length body).
bool holdsReplies(const QByteArray& bytes, int count) {
    qsizetype pos = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype end = bytes.indexOf("\r\n\r\n", pos);
        if (end < 0)
            return false;
        const QByteArray head = bytes.mid(pos, end - pos).toLower();
        const qsizetype at = head.indexOf("content-length:");
        const qsizetype lineEnd = head.indexOf("\r\n", at);
        const qint64 length =
            at < 0 ? 0
                   : head.mid(at + 15, lineEnd < 0 ? -1 : lineEnd - at - 15).trimmed().toLongLong();
        pos = end + 4 + length;
        if (pos > bytes.size())
            return false;
    }
    return true;
}

// Reads from a blocking TLS socket until `replies` whole replies arrived, the peer closed, or
// timeout passed.
QByteArray readReplies(QSslSocket& socket, int replies, std::chrono::milliseconds timeout) {
    QByteArray received;
    QElapsedTimer clock;
    clock.start();
    while (!holdsReplies(received, replies) && socket.state() == QAbstractSocket::ConnectedState &&
           clock.elapsed() < timeout.count()) {
        socket.waitForReadyRead(int(timeout.count() - clock.elapsed()));
        received += socket.readAll();
    }
    received += socket.readAll();
    return received;
}

// Connects by address but verifies the certificate against "localhost", which is also the name
// sent for SNI.
bool connectTls(QSslSocket& socket, quint16 port) {
    socket.setPeerVerifyName("localhost");
    QSslConfiguration tls = socket.sslConfiguration();
    tls.setCaCertificates(QSslCertificate::fromPath(caFile()));
    socket.setSslConfiguration(tls);
    socket.connectToHostEncrypted("127.0.0.1", port, "localhost");
    return socket.waitForEncrypted(10000);
}

TEST_F(FakeServiceTest, AnswersPipelinedRequestsInOrder) {
    FakeReply slow = FakeReply::raw(200, "first");
    slow.delayMs = 200;  // the second reply must still wait for the first
    service->script("/vd/a", slow);
    service->script("/vd/b", FakeReply::raw(200, "second"));

    QSslSocket socket;
    ASSERT_TRUE(connectTls(socket, service->port())) << socket.errorString().toStdString();
    // Both requests go out in one write. The first one's 200 ms delay checks that the second reply
    // is not allowed to overtake it.
    socket.write(
        "POST /vd/a HTTP/1.1\r\nHost: localhost\r\nContent-Length: 3\r\n\r\nabc"
        "GET /vd/b HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
    const QByteArray received = readReplies(socket, 2, 10s);

    const qsizetype first = received.indexOf("\r\n\r\nfirst");
    const qsizetype second = received.indexOf("\r\n\r\nsecond");
    EXPECT_TRUE(received.startsWith("HTTP/1.1 200 OK\r\n")) << received.toStdString();
    EXPECT_GE(first, 0) << received.toStdString();
    EXPECT_GT(second, first) << received.toStdString();
    EXPECT_EQ(received.count("HTTP/1.1 200 OK"), 2);
    // The second request asked to close.
    EXPECT_TRUE(socket.state() == QAbstractSocket::UnconnectedState ||
                socket.waitForDisconnected(10000));
    ASSERT_EQ(service->requests().size(), 2);
    EXPECT_EQ(service->requests()[0].body, "abc");
}

struct LimitCase {
    const char* name;
    QByteArray request;
    QByteArray statusLine;
};

class FakeServiceLimits : public FakeServiceTest, public ::testing::WithParamInterface<LimitCase> {
protected:
    // The limits are lowered so that small requests can cross them: 1024 header bytes and 4096
    // body bytes.
    void SetUp() override {
        FakeService::Options options = optionsFor("server");
        options.maxHeaderBytes = 1024;
        options.maxBodyBytes = 4096;
        startWith(options);
    }
};

TEST_P(FakeServiceLimits, RefusesWithAStatusAndRecordsNothing) {
    QSslSocket socket;
    ASSERT_TRUE(connectTls(socket, service->port())) << socket.errorString().toStdString();
    socket.write(GetParam().request);
    const QByteArray received = readReplies(socket, 1, 10s);
    EXPECT_TRUE(received.startsWith(GetParam().statusLine)) << received.left(200).toStdString();
    EXPECT_TRUE(received.contains("Connection: close"));
    EXPECT_TRUE(service->requests().isEmpty());
}

// Each case is one byte or more over a limit: Content-Length 4097; a single chunk of hex 1001,
// which is 4097 bytes; a 2000-byte Cookie header; and bytes that do not form a request line.
INSTANTIATE_TEST_SUITE_P(
    Requests, FakeServiceLimits,
    ::testing::Values(
        LimitCase{"body_too_large",
                  "POST /vd/p HTTP/1.1\r\nHost: localhost\r\nContent-Length: 4097\r\n\r\n",
                  "HTTP/1.1 413 "},
        LimitCase{"chunked_body_too_large",
                  "POST /vd/p HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\n"
                  "1001\r\n" +
                      QByteArray(4097, 'x') + "\r\n0\r\n\r\n",
                  "HTTP/1.1 413 "},
        LimitCase{"header_too_large",
                  "GET /vd/p HTTP/1.1\r\nHost: localhost\r\nCookie: " + QByteArray(2000, 'c') +
                      "\r\n\r\n",
                  "HTTP/1.1 431 "},
        LimitCase{"garbage", "\x16\x03\x01 hello\r\n\r\n", "HTTP/1.1 400 "}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return info.param.name; });

// A body of exactly maxBodyBytes is accepted, so the cap is inclusive. startWith() replaces the
// service started by SetUp.
TEST_F(FakeServiceTest, AcceptsABodyUpToTheCap) {
    FakeService::Options options = optionsFor("server");
    options.maxBodyBytes = 4096;
    startWith(options);
    const QByteArray body(4096, 'b');
    EXPECT_EQ(post("/vd/p", body).status, 404);
    ASSERT_EQ(service->requests().size(), 1);
    EXPECT_EQ(service->requests().first().body, body);
}

class FakeServiceConcurrency : public FakeServiceTest,
                               public ::testing::WithParamInterface<bool> {};

// Several clients at once: each exchange stays open either through a delay or while replies are
// held, and the service counts them all.
TEST_P(FakeServiceConcurrency, CountsExchangesInHandAtOnce) {
    const bool held = GetParam();
    constexpr int kClients = 4;
    FakeReply reply = FakeReply::service(0);
    if (held)
        service->holdReplies();
    else
        reply.delayMs = 1500;
    service->script("/vd/pool", reply, -1);

    std::vector<std::future<CurlResult>> results;
    for (int i = 0; i < kClients; ++i)
        results.push_back(postLater("/vd/pool", "n=" + QByteArray::number(i)));
    ASSERT_TRUE(service->waitForRequests(kClients, 10s));
    if (held) {
        EXPECT_EQ(results.front().wait_for(0ms), std::future_status::timeout);
        service->releaseReplies();
    }
    for (auto& result : results) {
        ASSERT_TRUE(ready(result));
        EXPECT_EQ(result.get().code, CURLE_OK);
    }
    EXPECT_EQ(service->maxConcurrentExchanges(), kClients);

    // One at a time afterwards: the figure starts over.
    service->resetConcurrency();
    service->clearScripts();
    EXPECT_EQ(service->maxConcurrentExchanges(), 0);
    post("/vd/pool", "");
    post("/vd/pool", "");
    EXPECT_EQ(service->maxConcurrentExchanges(), 1);
}

INSTANTIATE_TEST_SUITE_P(Ways, FakeServiceConcurrency, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "held" : "delayed";
                         });

struct TrustCase {
    const char* name;
    const char* serverCert;
    const char* clientCa;
    CURLcode code;
};

class FakeServiceTrust : public ::testing::TestWithParam<TrustCase> {};

TEST_P(FakeServiceTrust, ClientVerifiesTheServer) {
    const TrustCase& c = GetParam();
    FakeService service(optionsFor(c.serverCert));
    ASSERT_TRUE(service.start()) << service.errorString().toStdString();
    const CurlResult result =
        CurlExchange::get(service.url("/vd/x"), TestSupport::certPath(c.clientCa));
    EXPECT_EQ(result.code, c.code) << result.error.toStdString();
    // A failed handshake is not a request, and the server still serves a trusting client.
    EXPECT_EQ(service.requests().size(), c.code == CURLE_OK ? 1 : 0);
    if (QByteArray(c.serverCert) == "server") {
        EXPECT_EQ(CurlExchange::get(service.baseUrlByAddress() + "/vd/x", caFile()).status, 404);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Certificates, FakeServiceTrust,
    ::testing::Values(
        TrustCase{"trusted", "server", "ca.crt", CURLE_OK},
        TrustCase{"client_trusts_other_ca", "server", "other-ca.crt",
                  CURLE_PEER_FAILED_VERIFICATION},
        TrustCase{"server_from_unknown_ca", "other", "ca.crt", CURLE_PEER_FAILED_VERIFICATION},
        TrustCase{"wrong_host", "wronghost", "ca.crt", CURLE_PEER_FAILED_VERIFICATION}),
    [](const ::testing::TestParamInfo<TrustCase>& info) { return info.param.name; });

// The scripted 60-second delay must not keep stop() waiting: it has to return within 5 s, and the
// client sees either nothing or a receive error.
TEST_F(FakeServiceTest, StopsCleanlyWithAConnectionOpen) {
    FakeReply never = FakeReply::service(0);
    never.delayMs = 60000;
    service->script("/vd/hang", never);
    auto hanging = postLater("/vd/hang");
    ASSERT_TRUE(service->waitForRequests(1, 10s));

    QElapsedTimer clock;
    clock.start();
    service->stop();
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_FALSE(service->isRunning());
    ASSERT_TRUE(ready(hanging, 10s));
    const CurlResult result = hanging.get();
    EXPECT_TRUE(result.code == CURLE_GOT_NOTHING || result.code == CURLE_RECV_ERROR)
        << result.code << " " << result.error.toStdString();

    EXPECT_EQ(get("/vd/x").code, CURLE_COULDNT_CONNECT);
    service->stop();  // twice is harmless

    // It can start again, and the recorded requests survive the restart.
    ASSERT_TRUE(service->start()) << service->errorString().toStdString();
    EXPECT_EQ(get("/vd/x").status, 404);
    // The two requests are the hanging one and the one after the restart. The GET made while
    // stopped never connected, so it was not recorded.
    EXPECT_EQ(service->requests().size(), 2);
}

// Twenty quick start/stop rounds, to catch stop() running while the server thread is still
// starting.
TEST(FakeServiceStart, StopsRightAfterStarting) {
    for (int i = 0; i < 20; ++i) {
        FakeService service(optionsFor("server"));
        ASSERT_TRUE(service.start());
        service.stop();
    }
}

struct StartFailure {
    const char* name;
    QString certFile;
    QString keyFile;
    QString mentions;
};

class FakeServiceStartFailures : public ::testing::TestWithParam<StartFailure> {};

TEST_P(FakeServiceStartFailures, ReportsWhy) {
    const StartFailure& c = GetParam();
    // The port is left at 0, so only the files can make start() fail, and errorString() has to
    // name the file at fault.
    FakeService service({.certFile = c.certFile, .keyFile = c.keyFile});
    EXPECT_FALSE(service.start());
    EXPECT_FALSE(service.isRunning());
    EXPECT_TRUE(service.errorString().contains(c.mentions)) << service.errorString().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Files, FakeServiceStartFailures,
    ::testing::Values(StartFailure{"missing_cert", "/nonexistent/server.crt",
                                   TestSupport::certPath("server.key"), "/nonexistent/server.crt"},
                      StartFailure{"key_is_a_cert", TestSupport::certPath("server.crt"),
                                   TestSupport::certPath("ca.crt"), "ca.crt"},
                      StartFailure{"missing_key", TestSupport::certPath("server.crt"),
                                   "/nonexistent/k.key", "/nonexistent/k.key"}),
    [](const ::testing::TestParamInfo<StartFailure>& info) { return info.param.name; });

// The second service asks for the port the first one holds, and its error must name that port.
TEST(FakeServicePort, TakenPortIsReported) {
    FakeService first(optionsFor("server"));
    ASSERT_TRUE(first.start());
    FakeService::Options options = optionsFor("server");
    options.port = first.port();
    FakeService second(options);
    EXPECT_FALSE(second.start());
    EXPECT_TRUE(second.errorString().contains(QString::number(first.port())))
        << second.errorString().toStdString();
}

TEST_F(FakeServiceTest, ServesFilesForDownload) {
    QByteArray content;
    // 70000 bytes, more than 64 KiB, so the body spans several TLS writes; char(i * 7) wraps to
    // cover all byte values.
    for (int i = 0; i < 70000; ++i)
        content.append(char(i * 7));
    service->serveFile("/files/tovan-new", content);
    service->serveFile("/files/short", "12345", 100);

    const CurlResult file = get("/files/tovan-new");
    ASSERT_EQ(file.code, CURLE_OK) << file.error.toStdString();
    EXPECT_EQ(file.body, content);
    EXPECT_EQ(file.header("Content-Type"), "application/octet-stream");

    CurlExchange head(caFile());
    head.setMethod("HEAD");
    const CurlResult headers = head.perform(service->url("/files/tovan-new"));
    EXPECT_EQ(headers.code, CURLE_OK);
    EXPECT_EQ(headers.header("Content-Length"), QByteArray::number(content.size()));
    EXPECT_TRUE(headers.body.isEmpty());

    EXPECT_EQ(post("/files/tovan-new", "").status, 405);
    const CurlResult shortFile = get("/files/short");
    // /files/short announces 100 bytes but sends 5, so the client reports a partial file.
    EXPECT_EQ(shortFile.code, CURLE_PARTIAL_FILE);
    EXPECT_EQ(shortFile.body, "12345");
}

TEST_F(FakeServiceTest, RequestRecordCanBeFilteredClearedAndWaitedFor) {
    post("/vd/a", "1");
    post("/vd/b", "2");
    post("/vd/a", "3");
    const QList<FakeRequest> forA = service->requestsFor("/vd/a");
    ASSERT_EQ(forA.size(), 2);
    EXPECT_EQ(forA[0].body, "1");
    EXPECT_EQ(forA[1].body, "3");
    // A zero timeout returns at once when the count is already reached; asking for 4 times out
    // after 50 ms.
    EXPECT_TRUE(service->waitForRequests(3, 0ms));
    EXPECT_FALSE(service->waitForRequests(4, 50ms));
    service->clearRequests();
    EXPECT_TRUE(service->requests().isEmpty());
}

TEST_F(FakeServiceTest, PingOperationAnswersThroughTheWholeStack) {
    installAllOperations(*service, service->state());
    const CurlResult result = post("/vd/other/ping", "");
    ASSERT_EQ(result.code, CURLE_OK) << result.error.toStdString();
    const QJsonObject reply = QJsonDocument::fromJson(result.body).object();
    EXPECT_EQ(reply.value("status").toInt(-1), 0);
    EXPECT_TRUE(reply.value("data").toObject().contains("time"));
    // The ping operation only accepts POST; GET gets 405.
    EXPECT_EQ(get("/vd/other/ping").status, 405);
}

// Runs the built program with any free port and reads the first stdout line to learn the URL.
// terminate() sends SIGTERM, which sigwait() takes, so the program stops its parts and exits with
// 0 and prints the sample members.
TEST(FakeServiceProgram, ServesUntilTerminated) {
    QProcess program;
    program.setProgram(QStringLiteral(TOVAN_FAKESERVICE_PROGRAM));
    program.setArguments({"--port", "0", "--cert", TestSupport::certPath("server.crt"), "--key",
                          TestSupport::certPath("server.key"), "--sample-data"});
    program.start();
    ASSERT_TRUE(program.waitForStarted(10000)) << program.errorString().toStdString();

    QElapsedTimer clock;
    clock.start();
    while (!program.canReadLine() && clock.elapsed() < 10000 &&
           program.state() == QProcess::Running)
        program.waitForReadyRead(int(10000 - clock.elapsed()));
    const QString url = QString::fromUtf8(program.readLine()).trimmed();
    ASSERT_TRUE(url.startsWith("https://localhost:")) << url.toStdString();

    const CurlResult ping = CurlExchange::post(url + "/vd/other/ping", caFile(), "");
    EXPECT_EQ(ping.code, CURLE_OK) << ping.error.toStdString();
    EXPECT_TRUE(ping.body.contains("\"status\":0")) << ping.body.toStdString();

    program.terminate();  // SIGTERM
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(program.readAllStandardOutput().contains("member demo / demo123"));
}

// The port parses, so the failure comes from the missing --cert and --key, reported on stderr with
// exit code 2.
TEST(FakeServiceProgram, RefusesToStartWithoutACertificate) {
    QProcess program;
    program.start(QStringLiteral(TOVAN_FAKESERVICE_PROGRAM), {"--port", "0"});
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_NE(program.exitCode(), 0);
    EXPECT_TRUE(program.readAllStandardError().contains("--cert"));
}

}  // namespace
