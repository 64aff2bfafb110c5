/*
 * Tests the shared request base through ScriptedRequest against the fake HTTPS service. It checks
 * the status each kind of reply or transport failure turns into, the bytes the server receives,
 * what the log gets, and how Run and Abort behave. The fixture resets the environment before each
 * test and aims requests at kPath on the shared service. Some tests start extra servers with other
 * certificates that the client has to refuse. Each test scripts replies, posts, then reads the
 * service's recorded requests and the log written after a mark.
 */
#include "tests/webapi/RecordingCallback.h"
#include "tests/webapi/ScriptedRequest.h"
#include "tests/webapi/WebapiTestEnvironment.h"
#include "webapi/ManualResetEvent.h"

#include "core/MiscUtil.h"
#include "tests/support/TestSupport.h"
#include "winhttp/THTTP.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

const QByteArray kPath = "/vd/test/post";

class WebapiBaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        env = &WebapiTestEnvironment::get();
        ASSERT_TRUE(env->ok());
        env->reset();
    }

    // Full URL of the test path on the shared fake service.
    QByteArray url() const { return env->apiUrl("test/post"); }

    WebapiTestEnvironment* env = nullptr;
    RecordingCallback callback;
};

// A second server whose certificate the client must refuse.
std::unique_ptr<FakeService> startServer(const QString& cert, const QString& key) {
    FakeService::Options options;
    options.certFile = TestSupport::certPath(cert);
    options.keyFile = TestSupport::certPath(key);
    auto service = std::make_unique<FakeService>(options);
    service->script(kPath, FakeReply::service(0, 1), -1);
    return service->start() ? std::move(service) : nullptr;
}

// Adds a header to a copy of the reply, for the redirect that carries only a Location.
FakeReply withHeader(FakeReply reply, const QByteArray& name, const QByteArray& value) {
    reply.headers.append({name, value});
    return reply;
}

// The padding makes the body long enough that the connection drops while the body is still being
// sent.
FakeReply dropped() {
    FakeReply reply = FakeReply::service(0, 7);
    reply.body += QByteArray(4000, ' ');
    reply.dropMidBody = true;
    return reply;
}

FakeReply delayed(int ms) {
    FakeReply reply = FakeReply::service(0, 7);
    reply.delayMs = ms;
    return reply;
}

// The server closes the connection without sending any status line.
FakeReply closedAtOnce() {
    FakeReply reply;
    reply.closeWithoutReply = true;
    return reply;
}

// Where a case sends its request: the shared fake service or one of the three endpoints the client
// cannot complete.
enum class Target { Fake, NothingListening, UnknownCa, WrongHost };

struct OutcomeCase {
    const char* name;
    Target target;
    FakeReply reply;
    qint32 expected;
    int replyErrorLines;  // ERROR lines of tag LOG_DATA the run writes
    // Only the slow-server case lowers this, to 300 ms, below the server's 4000 ms delay.
    qint32 receiveTimeout = 15000;
};

TEST_F(WebapiBaseTest, EveryOutcomeOfTheExchangeMapsToItsStatus) {
    // 403 and 404 map to ERR_CLIENT_REQUEST, 501 to ERR_SERVER, and 500 and 502 to
    // ERR_OTHER_STATUS, even when the body is JSON. A 302 with a body is ERR_OTHER_STATUS, without
    // one ERR_NO_REPLY. Unreadable 200 replies log two ERROR lines, service statuses one, and
    // transport failures none.
    const OutcomeCase cases[] = {
        {"200 JSON success", Target::Fake, FakeReply::service(0, 42), 0, 0},
        {"200 empty body", Target::Fake, FakeReply::raw(200, ""), ERR_NO_REPLY, 0},
        {"200 not JSON", Target::Fake, FakeReply::raw(200, "<html>busy</html>"), ERR_PARSE_REPLY,
         2},
        {"200 JSON array", Target::Fake, FakeReply::raw(200, "[1,2]", "application/json"),
         ERR_PARSE_REPLY, 2},
        {"200 status as digit string", Target::Fake,
         FakeReply::raw(200, R"({"status":"203","msg":"token invalid"})", "application/json"), 203,
         1},
        {"200 status as number", Target::Fake, FakeReply::service(203, {}, "token invalid"), 203,
         1},
        {"200 status not a number", Target::Fake,
         FakeReply::raw(200, R"({"status":"ok","msg":"x"})", "application/json"), ERR_PARSE_REPLY,
         2},
        {"200 status fractional", Target::Fake,
         FakeReply::raw(200, R"({"status":2.5,"msg":"x"})", "application/json"), ERR_PARSE_REPLY,
         2},
        {"200 status missing", Target::Fake,
         FakeReply::raw(200, R"({"msg":"x","data":1})", "application/json"), ERR_PARSE_REPLY, 2},
        {"200 success without its data", Target::Fake, FakeReply::service(0), ERR_PARSE_REPLY, 2},
        {"403", Target::Fake, FakeReply::page(403), ERR_CLIENT_REQUEST, 1},
        {"404 HTML page", Target::Fake, FakeReply::page(404), ERR_CLIENT_REQUEST, 1},
        {"501", Target::Fake, FakeReply::page(501), ERR_SERVER, 1},
        {"500", Target::Fake, FakeReply::page(500), ERR_OTHER_STATUS, 1},
        {"502 with a JSON body", Target::Fake, FakeReply::json(502, {{"status", 0}}),
         ERR_OTHER_STATUS, 1},
        {"302 with a body", Target::Fake, FakeReply::redirect(url()), ERR_OTHER_STATUS, 1},
        {"302 without a body", Target::Fake, withHeader(FakeReply::raw(302, ""), "Location", url()),
         ERR_NO_REPLY, 0},
        {"connection closed without a reply", Target::Fake, closedAtOnce(), ERR_NO_REPLY, 0},
        {"connection dropped mid-body", Target::Fake, dropped(), ERR_NO_REPLY, 0},
        {"server slower than the time-out", Target::Fake, delayed(4000), ERR_NO_REPLY, 0, 300},
        {"nothing listening", Target::NothingListening, {}, ERR_NO_REPLY, 0},
        {"certificate from an unknown CA", Target::UnknownCa, {}, ERR_NO_REPLY, 0},
        {"certificate for another host", Target::WrongHost, {}, ERR_NO_REPLY, 0},
    };

    auto unknownCa = startServer("other.crt", "other.key");
    auto wrongHost = startServer("wronghost.crt", "wronghost.key");
    // Both refusing servers must run, or their cases would fail for the wrong reason.
    ASSERT_TRUE(unknownCa && wrongHost);
    quint16 closedPort = 0;
    {
        // Leaving this block destroys the server, and its port then serves as an address where
        // nothing listens.
        auto closed = startServer("server.crt", "server.key");
        ASSERT_TRUE(closed);
        closedPort = closed->port();
    }

    for (const OutcomeCase& c : cases) {
        SCOPED_TRACE(c.name);
        env->reset();
        QByteArray target = url();
        switch (c.target) {
            case Target::Fake:
                env->service().script(kPath, c.reply);
                break;
            case Target::NothingListening:
                target = "https://localhost:" + QByteArray::number(closedPort) + kPath;
                break;
            case Target::UnknownCa:
                target = unknownCa->url(kPath).toUtf8();
                break;
            case Target::WrongHost:
                target = wrongHost->url(kPath).toUtf8();
                break;
        }
        ScriptedRequest request(&callback, target);
        request.body = QStringLiteral("a=1");
        // Per-case receive time-out.
        request.timeouts.receiveTimeout = c.receiveTimeout;
        const qint64 mark = env->logMark();
        QElapsedTimer clock;
        clock.start();

        EXPECT_EQ(request.Post(request.GetRequestPara()), c.expected);

        // The 3500 ms bound stays below the slow server's 4000 ms delay, so that case must end
        // through its 300 ms time-out.
        EXPECT_LT(clock.elapsed(), 3500) << "the exchange outlasted its time-outs";
        EXPECT_EQ(env->countLogLines(mark, "ERROR", "LOG_DATA"), c.replyErrorLines)
            << env->logSince(mark).toStdString();
    }
    // The servers that must be refused never saw the request.
    EXPECT_TRUE(unknownCa->requests().isEmpty());
    EXPECT_TRUE(wrongHost->requests().isEmpty());
}

// An exception from the exchange, a standard one or a thrown int alike, gives ERR_REQUEST_FAILED
// and no LOG_DATA error line.
TEST_F(WebapiBaseTest, ATransportExceptionIsRequestFailedAndLogsNoReply) {
    ScriptedRequest request(&callback, url());
    const qint64 mark = env->logMark();
    const ScriptedRequest::Exchange throwing =
        [](const CRequestPara&, const QByteArray&) -> ScriptedRequest::ExchangeResult {
        throw std::runtime_error("handle lost");
    };
    const ScriptedRequest::Exchange throwingOther =
        [](const CRequestPara&, const QByteArray&) -> ScriptedRequest::ExchangeResult { throw 5; };

    EXPECT_EQ(request.PostVia(request.GetRequestPara(), throwing), ERR_REQUEST_FAILED);
    EXPECT_EQ(request.PostVia(request.GetRequestPara(), throwingOther), ERR_REQUEST_FAILED);
    EXPECT_EQ(env->countLogLines(mark, "ERROR", "LOG_DATA"), 0);
}

// A body that would parse as success still counts as no reply when the exchange returns no status
// line.
TEST_F(WebapiBaseTest, AnExchangeWithoutStatusLineIsNoReply) {
    ScriptedRequest request(&callback, url());
    const ScriptedRequest::Exchange noStatus = [](const CRequestPara&, const QByteArray&) {
        return ScriptedRequest::ExchangeResult{R"({"status":0,"msg":"","data":1})", QString()};
    };
    EXPECT_EQ(request.PostVia(request.GetRequestPara(), noStatus), ERR_NO_REPLY);
}

// Three replies are queued: success with 11 and "first", data that is not a number, and truncated
// JSON. Neither failing run changes mData or mMsg, even though the second reply's msg would read.
TEST_F(WebapiBaseTest, AFailedParseKeepsThePreviousResults) {
    ScriptedRequest request(&callback, url());
    env->service().script(kPath, FakeReply::service(0, 11, QStringLiteral("first")));
    env->service().script(kPath, FakeReply::raw(200, R"({"status":0,"msg":"second","data":"x"})",
                                                "application/json"));
    env->service().script(kPath, FakeReply::raw(200, "{\"status\":0,", "application/json"));

    ASSERT_EQ(request.Post(request.GetRequestPara()), 0);
    ASSERT_EQ(request.mData, 11);

    // The two runs take the two failing replies in order.
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(request.Post(request.GetRequestPara()), ERR_PARSE_REPLY);
        EXPECT_EQ(request.mData, 11);
        EXPECT_EQ(request.mMsg, QStringLiteral("first"));
    }
}

struct BodyCase {
    const char* name;
    QString body;
    QString contentType;
    QByteArray expectedContentType;
};

TEST_F(WebapiBaseTest, TheBodyArrivesWholeWithItsContentType) {
    const QString chinese = QStringLiteral(u"\u6D59\u6C5F\u676D\u5DDE");  // 3 bytes each
    // 1021 ASCII bytes and one three-byte character: exactly 1024 bytes of UTF-8.
    const QString exactly1024 = QString(1021, QLatin1Char('a')) + QChar(0x6D59);
    // The 1023- and 1024-byte cases cover bodies around 1024 bytes, one ending in a multibyte
    // character. An empty content type means THTTP::DefaultContentType is sent.
    const BodyCase cases[] = {
        {"form body", QStringLiteral("username=demo&password=pw%26x"), QString(),
         THTTP::DefaultContentType.toUtf8()},
        {"JSON body", QStringLiteral(R"({"token":"t","content":"a\nb"})"),
         QStringLiteral("application/json"), "application/json"},
        {"1023 bytes", QString(1023, QLatin1Char('b')), QString(),
         THTTP::DefaultContentType.toUtf8()},
        {"1024 bytes ending in a three-byte character", exactly1024, QString(),
         THTTP::DefaultContentType.toUtf8()},
        {"long body with Chinese text", QStringLiteral("content=") + chinese.repeated(2000),
         QString(), THTTP::DefaultContentType.toUtf8()},
    };
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(c.name);
        env->reset();
        env->service().script(kPath, FakeReply::service(0, 1));
        ScriptedRequest request(&callback, url());
        request.body = c.body;
        request.contentType = c.contentType;

        EXPECT_EQ(request.Post(request.GetRequestPara()), 0);

        const QList<FakeRequest> received = env->service().requestsFor(kPath);
        ASSERT_EQ(received.size(), 1);
        EXPECT_EQ(received[0].method, "POST");
        // The server receives exactly the UTF-8 bytes of the body.
        EXPECT_EQ(received[0].body, c.body.toUtf8());
        EXPECT_EQ(received[0].header("Content-Type"), c.expectedContentType);
    }
}

TEST_F(WebapiBaseTest, ThePostIsLoggedWithSecretsMasked) {
    env->service().script(kPath, FakeReply::service(0, 1));
    ScriptedRequest request(&callback, url());
    request.body = QStringLiteral("username=demo&password=Secret77&token=TokVal99");
    const qint64 mark = env->logMark();

    ASSERT_EQ(request.Post(request.GetRequestPara()), 0);

    const QByteArray log = env->logSince(mark);
    // Exactly one DEBUG line shows the url and post data; the password and token values appear
    // nowhere in the log.
    EXPECT_EQ(env->countLogLines(mark, "DEBUG", "LOG_DATA", "url=" + url() + ",post_data: "), 1)
        << log.toStdString();
    EXPECT_FALSE(log.contains("Secret77"));
    EXPECT_FALSE(log.contains("TokVal99"));
}

// The bytes of every file in the log folder.
qint64 logFolderBytes() {
    qint64 bytes = 0;
    const QDir logs(QString::fromUtf8(MiscUtil::instance()->logDir));
    for (const QFileInfo& info : logs.entryInfoList(QDir::Files))
        bytes += info.size();
    return bytes;
}

TEST_F(WebapiBaseTest, AHugeReplyCostsTheLogOneShortLine) {
    // Tens of megabytes behind a recognisable start, with line breaks and control bytes in it.
    const QByteArray filler = QByteArray("\r\n\x01-padding-").repeated(1536 * 1024);
    // Megabytes of bytes that are no UTF-8: lead and continuation bytes that pair with nothing.
    QByteArray noise(3 * 1024 * 1024, Qt::Uninitialized);
    // Every byte falls in 0x80..0xFF, none valid UTF-8 on its own. Traced: i = 0, 1, 2, 3 give
    // 0x80, 0x87, 0x8E, 0x95, the bytes the last case expects escaped.
    for (qsizetype i = 0; i < noise.size(); ++i)
        noise[i] = char(0x80 + (i * 7) % 128);
    const QByteArray json = "application/json";
    struct Case {
        const char* name;
        FakeReply reply;
        qint32 expected;
        QByteArray level;            // of the one line that shows the body
        bool fillerShown;            // whether the excerpt reaches into the filler
        QByteArray shownStart = {};  // how the line shows the body's start, when it matters
    };
    // Failures log the body once at ERROR and success at DEBUG. A success padded with spaces never
    // reaches the filler, and the noise case carries no filler.
    const Case cases[] = {
        {"200 not JSON", FakeReply::raw(200, "<html>HUGE-START" + filler), ERR_PARSE_REPLY, "ERROR",
         true},
        {"200 service error with a huge message",
         FakeReply::raw(200, R"({"status":203,"msg":"HUGE-START)" + filler + "\"}", json), 203,
         "ERROR", true},
        {"500 with a huge page", FakeReply::raw(500, "HUGE-START" + filler), ERR_OTHER_STATUS,
         "ERROR", true},
        {"200 success padded to a huge size",
         FakeReply::raw(
             200, R"({"status":0,"msg":"HUGE-START","data":7})" + QByteArray(filler.size(), ' '),
             json),
         0, "DEBUG", false},
        // Decoded, each of these bytes would become a three-byte replacement character.
        {"200 of bytes that are no UTF-8", FakeReply::raw(200, "HUGE-START" + noise),
         ERR_PARSE_REPLY, "ERROR", false, "HUGE-START\\x80\\x87\\x8E\\x95"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env->reset();
        env->service().script(kPath, c.reply);
        ScriptedRequest request(&callback, url());
        request.body = QStringLiteral("a=1");
        // Folder size before the run, so the check below measures only what this run adds.
        const qint64 before = logFolderBytes();
        const qint64 mark = env->logMark();

        EXPECT_EQ(request.Post(request.GetRequestPara()), c.expected);

        const QByteArray log = env->logSince(mark);
        // A KiB of the body, each byte at most four characters once escaped.
        EXPECT_LT(logFolderBytes() - before, 5 * 1024) << log.left(2000).toStdString();
        // Logged once, with its whole length, and the line breaks inside escaped.
        EXPECT_EQ(log.count("HUGE-START"), 1) << log.left(4000).toStdString();
        EXPECT_EQ(TestSupport::countLogLines(log, c.level, "LOG_DATA", "HUGE-START"), 1);
        // The reply's own length, as it arrived.
        const QByteArray length = "(" + QByteArray::number(c.reply.body.size()) + " bytes in all)";
        EXPECT_TRUE(log.contains(length)) << length.data() << "\n" << log.left(4000).toStdString();
        // What is no UTF-8 is written as escapes of its bytes, never as replacement characters.
        EXPECT_FALSE(log.contains("\xef\xbf\xbd")) << log.left(4000).toStdString();
        EXPECT_TRUE(log.contains(c.shownStart)) << log.left(4000).toStdString();
        EXPECT_FALSE(log.contains('\r'));
        EXPECT_FALSE(log.contains('\x01'));
        EXPECT_EQ(log.contains("\\r\\n\\x01-padding-"), c.fillerShown);
    }
}

// Run posts, then delivers the read status and value to the callback on the thread that called
// Run, without calling DoRequest.
TEST_F(WebapiBaseTest, RunDeliversThroughOnResponseOnTheCallingThread) {
    env->service().script(kPath, FakeReply::service(0, 5));
    ScriptedRequest request(&callback, url());

    request.Run();

    ASSERT_EQ(callback.count(), 1);
    const RecordingCallback::Result result = callback.results()[0];
    EXPECT_EQ(result.data.type, ScriptedRequest::Type);
    EXPECT_EQ(result.data.code, 0);
    EXPECT_EQ(result.data.value, 5);
    EXPECT_EQ(result.thread, std::this_thread::get_id());
    EXPECT_EQ(request.doRequestCalls, 0);
}

// Download, rename and upload go through DoRequest instead of posting. Its status (300 + method)
// is what the callback receives, and nothing reaches the service.
TEST_F(WebapiBaseTest, RunWithAnotherMethodNeverPosts) {
    for (qint32 method :
         {CRequestPara::DownloadMethod, CRequestPara::RenameMethod, CRequestPara::UploadMethod}) {
        SCOPED_TRACE(method);
        callback.clear();
        ScriptedRequest request(&callback, url());
        request.method = method;
        request.doRequestStatus = 300 + method;

        request.Run();

        EXPECT_EQ(request.doRequestCalls, 1);
        ASSERT_EQ(callback.count(), 1);
        EXPECT_EQ(callback.last().code, 300 + method);
    }
    EXPECT_TRUE(env->service().requestsFor(kPath).isEmpty());
}

TEST_F(WebapiBaseTest, AbortEndsAnExchangeWithoutTimeoutsPromptly) {
    FakeReply slow = FakeReply::service(0, 1);
    slow.delayMs = 30000;
    env->service().script(kPath, slow);
    ScriptedRequest request(&callback, url());
    // Default time-outs, which with a 30 s server delay leave Abort as the only way the exchange
    // can end promptly.
    request.timeouts = CTimeoutPara{};
    qint32 status = -1;
    QElapsedTimer clock;
    clock.start();

    std::thread worker([&] { status = request.Post(request.GetRequestPara()); });
    // Waiting until the service holds the request makes Abort hit an exchange in flight.
    ASSERT_TRUE(env->service().waitForRequests(1, std::chrono::seconds(10)));
    request.Abort();
    worker.join();

    EXPECT_EQ(status, ERR_NO_REPLY);
    EXPECT_LT(clock.elapsed(), 10000);
    // Once aborted, the object sends nothing more.
    EXPECT_EQ(request.Post(request.GetRequestPara()), ERR_NO_REPLY);
    EXPECT_EQ(env->service().requestsFor(kPath).size(), 1);
}

}  // namespace
