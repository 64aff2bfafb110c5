// Exchanges of the transport with the fake service over real TLS on 127.0.0.1.
#include "tests/fakeservice/FakeService.h"
#include "tests/support/TestSupport.h"
#include "winhttp/THTTP.h"
#include "winhttp/TMultipartData.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTcpServer>

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <future>
#include <memory>

using namespace std::chrono_literals;

namespace {

const QString kFormType = QStringLiteral("application/x-www-form-urlencoded");

// Every call restarts the generator from the same fixed seed, so equal sizes give equal bytes and
// a shorter result is a prefix of a longer one (randomBytes(100) is the first 100 bytes of
// randomBytes(3000)). Failures therefore repeat from run to run. bounded(256) yields 0 to 255, so
// zero bytes occur throughout.
QByteArray randomBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(20240611);
    for (char& c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

// A file that cannot be opened yields the marker text instead of an empty array, so a missing
// target never matches an expected empty or short content by accident.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A port on 127.0.0.1 where nothing listens: one the system handed out and took back.
quint16 closedPort() {
    QTcpServer probe;
    // If no port can be had, port 1 is used instead, and the callers still expect a refused
    // connection there.
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 1;
    // The port is read before close(); once closed nothing listens on it, although the system may
    // hand it out again before the test connects.
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// Runs one blocking call of the transport on another thread, so a transport that hangs fails the
// test within the bound instead of stopping the whole run; the object is stopped then.
template <typename Call>
auto runBounded(THTTP& http, Call call, std::chrono::milliseconds bound, bool* finished) {
    // std::launch::async forces a separate thread, so wait_for can time out while the call is
    // still blocked inside the transport.
    auto future = std::async(std::launch::async, call);
    *finished = future.wait_for(bound) == std::future_status::ready;
    // Abort is what lets the following get() return: get() waits for the call to end, so the bound
    // only holds if Abort makes the blocked call return.
    if (!*finished)
        http.Abort();
    return future.get();
}

// Each test gets its own fake service with the "server" certificate and trusts ca.crt as the extra
// CA. The CA settings are class-wide calls on THTTP, so TearDown empties both; otherwise one
// test's trust would carry into the next.
class THTTPTest : public ::testing::Test {
protected:
    // Runs once before any test of the suite, so every THTTP object below is built after the
    // global setup.
    static void SetUpTestSuite() { THTTP::globalInit(); }

    void SetUp() override {
        // Every test starts with ca.crt trusted, the CA behind the "server" certificate, so plain
        // requests to the service succeed unless a test changes the setting.
        ASSERT_TRUE(THTTP::setExtraCaFile(TestSupport::certPath("ca.crt")));
        start("server");
    }

    void TearDown() override {
        THTTP::setSystemCaBundle(QString());
        THTTP::setExtraCaFile(QString());
    }

    // Replaces any running service with a new one using the named .crt/.key pair. The new service
    // may listen on another port, so url() must be called after start(), never cached across it.
    void start(const QString& certName) {
        FakeService::Options options;
        options.certFile = TestSupport::certPath(certName + ".crt");
        options.keyFile = TestSupport::certPath(certName + ".key");
        service = std::make_unique<FakeService>(options);
        ASSERT_TRUE(service->start()) << service->errorString().toStdString();
    }

    // Builds the full address of `path` on the service that is running now.
    QString url(const QByteArray& path) const { return service->url(path); }

    // Starts the service with the certificate `certName` and posts to it once: the reply, empty
    // when the handshake was refused; `status` gets the status line's code.
    QByteArray postToServerWith(const QString& certName, QString* status = nullptr) {
        start(certName);
        // The reply is scripted per service, so it has to be set after start() has replaced the
        // previous service.
        service->script("/vd/op", FakeReply::service(0));
        THTTP http;
        const QByteArray reply = http.Post(url("/vd/op"), "a=1", cpUTF8);
        if (status)
            *status = http.RawHeader();
        return reply;
    }

    // Owned by the fixture; start() destroys the previous instance when it assigns a new one.
    std::unique_ptr<FakeService> service;
};

TEST_F(THTTPTest, PostSendsExactRequestAndReturnsReply) {
    // The body mixes percent escapes, UTF-8 text, an empty value, an empty name and a trailing
    // lone '%'. The expectations below require it to arrive untouched, with no re-encoding. "张三"
    // is 6 UTF-8 bytes, which Content-Length must count as bytes, not characters.
    const QByteArray body = "token=ab%2Bc&name=" + QStringLiteral("张三").toUtf8() + "&odd=&=+%";
    service->script("/vd/user/login", FakeReply::raw(200, R"({"status":0,"msg":"ok"})"));

    THTTP http;
    ASSERT_TRUE(http.SetTimeouts(0, 15000, 15000, 15000));
    const QByteArray reply = http.Post(url("/vd/user/login?v=1"), body, cpUTF8);

    EXPECT_EQ(reply, R"({"status":0,"msg":"ok"})");
    EXPECT_EQ(http.RawHeader(), "200");
    const QList<FakeRequest> requests = service->requests();
    ASSERT_EQ(requests.size(), 1);
    const FakeRequest& request = requests.first();
    EXPECT_EQ(request.method, "POST");
    // The query string stays on the request target as given.
    EXPECT_EQ(request.target, "/vd/user/login?v=1");
    EXPECT_EQ(request.version, "HTTP/1.1");
    EXPECT_EQ(request.body, body);
    EXPECT_EQ(request.header("Content-Length"), QByteArray::number(body.size()));
    EXPECT_EQ(request.header("Accept"), "*/*");
    EXPECT_EQ(request.header("Accept-Language"), "zh-cn");
    EXPECT_EQ(request.header("Content-Type"), kFormType.toLatin1());
    EXPECT_EQ(request.header("User-Agent"), THTTP::DefaultUserAgent.toLatin1());
    EXPECT_EQ(request.header("Connection"), "close");
    // A fresh object has no cookie, referer or extra headers, so none of these may appear, and no
    // Expect header may delay the body.
    EXPECT_FALSE(request.hasHeader("Cookie"));
    EXPECT_FALSE(request.hasHeader("Expect"));
    EXPECT_FALSE(request.hasHeader("Accept-Encoding"));
    EXPECT_FALSE(request.hasHeader("Referer"));

    // The fixed headers go out in their order.
    QList<QByteArray> names;
    // Names are lowered because HTTP header names are case-insensitive; indexOf would give -1 for
    // a missing name, but the expectations above already show all three names are present.
    for (const auto& header : request.headers)
        names << header.first.toLower();
    EXPECT_LT(names.indexOf("accept"), names.indexOf("accept-language"));
    EXPECT_LT(names.indexOf("accept-language"), names.indexOf("content-type"));
}

// An empty contentType selects the Post overload without a type, and expectedType is what the
// service must then see.
struct BodyCase {
    const char* name;
    QString contentType;
    QByteArray body;
    QByteArray expectedType;
};

TEST_F(THTTPTest, BodiesAreSentWholeWithTheirContentType) {
    QByteArray json = R"({"token":"t","content":")";
    // Each "上海到北京 " adds 16 bytes (five 3-byte characters and a space), so the loop stops at the
    // first size of 1500 or more, well past 1024.
    while (json.size() < 1500)
        json += QStringLiteral("上海到北京 ").toUtf8();
    json += R"("})";
    // The empty body must still go out with Content-Length 0. The 2 MiB random body contains zero
    // bytes, so anything that treated the body as a C string would cut it short.
    const BodyCase cases[] = {
        {"empty body", QString(), QByteArray(), kFormType.toLatin1()},
        {"json past 1024 bytes", QStringLiteral("application/json"), json, "application/json"},
        {"two megabytes with zero bytes", QString(), randomBytes(2 * 1024 * 1024),
         kFormType.toLatin1()},
    };
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The service lives across the loop, so its log is cleared to make requests() hold only
        // this case's exchange.
        service->clearRequests();
        service->script("/vd/msg/post", FakeReply::service(0));
        THTTP http;
        const QByteArray reply =
            c.contentType.isEmpty() ? http.Post(url("/vd/msg/post"), c.body, cpUTF8)
                                    : http.Post(url("/vd/msg/post"), c.body, c.contentType, cpUTF8);
        EXPECT_FALSE(reply.isEmpty());
        EXPECT_EQ(http.RawHeader(), "200");
        const QList<FakeRequest> requests = service->requests();
        ASSERT_EQ(requests.size(), 1);
        // EXPECT_TRUE with == avoids printing a 2 MiB body on failure; only the received size is
        // shown.
        EXPECT_TRUE(requests.first().body == c.body) << requests.first().body.size();
        EXPECT_EQ(requests.first().header("Content-Length"), QByteArray::number(c.body.size()));
        EXPECT_EQ(requests.first().header("Content-Type"), c.expectedType);
        // Even the largest body is sent at once, without asking the server to confirm first.
        EXPECT_FALSE(requests.first().hasHeader("Expect"));
    }
}

// status is the expected RawHeader text and location the expected Location() value, empty when the
// reply carries none.
struct StatusCase {
    const char* name;
    FakeReply reply;
    QString status;
    QString location;
};

TEST_F(THTTPTest, EveryStatusReturnsItsOwnBodyAndNoRedirectIsFollowed) {
    // The redirects name the absolute form and the relative form, and Location() must report each
    // exactly as sent, with no resolving of the relative one.
    const StatusCase cases[] = {
        {"200", FakeReply::raw(200, "plain answer"), "200", QString()},
        {"404", FakeReply::raw(404, "<html>missing</html>", "text/html"), "404", QString()},
        {"500", FakeReply::raw(500, "server broke"), "500", QString()},
        {"302", FakeReply::redirect("https://localhost/vd/elsewhere"), "302",
         "https://localhost/vd/elsewhere"},
        {"301 relative", FakeReply::redirect("/vd/elsewhere", 301), "301", "/vd/elsewhere"},
    };
    // If a redirect were followed, this handler would answer it, and requestsFor("/vd/elsewhere")
    // would no longer be empty.
    service->setHandler("/vd/elsewhere",
                        [](const FakeRequest&) { return FakeReply::raw(200, "followed"); });
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.name);
        service->clearRequests();
        service->script("/vd/op", c.reply);
        THTTP http;
        const QByteArray reply = http.Post(url("/vd/op"), "a=1", cpUTF8);
        // GetLocation is called before reading Location(); the cookie test below shows values of
        // this kind are only taken from the reply on such a call.
        http.GetLocation();
        // Even for 404 and 500, the result is the body as the server sent it, not an empty result.
        EXPECT_EQ(reply, c.reply.body);
        EXPECT_EQ(http.RawHeader(), c.status);
        EXPECT_EQ(http.Location(), c.location);
        EXPECT_EQ(service->requests().size(), 1);
        EXPECT_TRUE(service->requestsFor("/vd/elsewhere").isEmpty());
    }
}

TEST_F(THTTPTest, EmptyReplyBodyGivesEmptyResultWithItsStatus) {
    // An empty body with status 200 is a success, told apart from a failure only by RawHeader
    // being "200".
    service->script("/vd/op", FakeReply::raw(200, QByteArray()));
    THTTP http;
    EXPECT_TRUE(http.Post(url("/vd/op"), "a=1", cpUTF8).isEmpty());
    EXPECT_EQ(http.RawHeader(), "200");
}

// serverCert names the certificate the service presents, extraCa the CA file set (empty for none),
// viaAddress connects by IP instead of by name, and accepted is the expected outcome.
struct TrustCase {
    const char* name;
    const char* serverCert;
    QString extraCa;
    bool viaAddress;
    bool accepted;
};

TEST_F(THTTPTest, ServerIsTrustedOnlyThroughTheCaSettingAndItsOwnName) {
    const QString ca = TestSupport::certPath("ca.crt");
    const TrustCase cases[] = {
        {"test CA, by name", "server", ca, false, true},
        {"test CA, by address", "server", ca, true, true},
        {"no extra CA", "server", QString(), false, false},
        {"unknown CA", "other", ca, false, false},
        {"certificate for another host", "wronghost", ca, false, false},
        {"certificate for another host, by address", "wronghost", ca, true, false},
    };
    // Each case sets the CA before start(), so the new service and the setting take effect
    // together for the one Post.
    for (const TrustCase& c : cases) {
        SCOPED_TRACE(c.name);
        THTTP::setExtraCaFile(c.extraCa);
        start(c.serverCert);
        service->script("/vd/op", FakeReply::service(0), -1);
        THTTP http;
        const QString address =
            (c.viaAddress ? service->baseUrlByAddress() : service->baseUrl()) + "/vd/op";
        const QByteArray reply = http.Post(address, "a=1", cpUTF8);
        if (c.accepted) {
            EXPECT_FALSE(reply.isEmpty());
            EXPECT_EQ(http.RawHeader(), "200");
            EXPECT_EQ(service->requests().size(), 1);
        } else {
            EXPECT_TRUE(reply.isEmpty());
            EXPECT_TRUE(http.RawHeader().isEmpty());
            EXPECT_TRUE(service->requests().isEmpty());
        }
    }
}

TEST_F(THTTPTest, ExtraCaIsTrustedBesideTheSystemStore) {
    // Stand the second CA in for the system store: both must be trusted at once.
    THTTP::setSystemCaBundle(TestSupport::certPath("other-ca.crt"));
    ASSERT_TRUE(THTTP::setExtraCaFile(TestSupport::certPath("ca.crt")));
    for (const char* cert : {"server", "other"}) {
        SCOPED_TRACE(cert);
        QString status;
        EXPECT_FALSE(postToServerWith(cert, &status).isEmpty());
        EXPECT_EQ(status, "200");
    }
    // The wronghost certificate is refused even with both CAs trusted, because its name does not
    // match the host being asked for.
    start("wronghost");
    THTTP http;
    EXPECT_TRUE(http.Post(url("/vd/op"), "a=1", cpUTF8).isEmpty());
}

// The system's roots as a directory named by subject hash (as Debian keeps them): a root found
// there is trusted without any bundle being read, a root missing from it is not, and the extra CA
// file still counts beside it.
TEST_F(THTTPTest, RootsAreLookedUpInAHashedDirectory) {
    // The file name must be the certificate's subject hash, so the hash is computed from the PEM
    // with OpenSSL.
    QFile otherCa(TestSupport::certPath("other-ca.crt"));
    ASSERT_TRUE(otherCa.open(QIODevice::ReadOnly));
    const QByteArray pem = otherCa.readAll();
    BIO* bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    ASSERT_NE(cert, nullptr);
    const unsigned long hash = X509_subject_name_hash(cert);
    X509_free(cert);
    const QString directory = TestSupport::tempRoot() + "/hashed-roots";
    ASSERT_TRUE(QDir().mkpath(directory));
    // The name is the hash as 8 lowercase hex digits with ".0" added, as OpenSSL's
    // hashed-directory lookup expects; a hash of 0x1a2b3c gives "001a2b3c.0".
    ASSERT_TRUE(QFile::copy(otherCa.fileName(), directory + QStringLiteral("/%1.0").arg(
                                                                hash, 8, 16, QLatin1Char('0'))));

    struct Case {
        QString extraCa;
        const char* cert;
        bool accepted;
    };
    const Case cases[] = {
        {QString(), "other", true},    // its root is in the directory
        {QString(), "server", false},  // its root is not
        {TestSupport::certPath("ca.crt"), "server", true},
        {TestSupport::certPath("ca.crt"), "other", true},
    };
    // The system store setting takes a directory here, where other tests pass a single bundle
    // file.
    THTTP::setSystemCaBundle(directory);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cert) + " / " + c.extraCa.toStdString());
        // An empty extraCa means only the directory decides, which is why "server" is refused in
        // the second case.
        THTTP::setExtraCaFile(c.extraCa);
        EXPECT_EQ(!postToServerWith(c.cert).isEmpty(), c.accepted);
    }
}

// A bundle is read in steps: a root far into a large one (as the system bundles are) is trusted
// as well as one at its start.
TEST_F(THTTPTest, RootsFarIntoALargeBundleAreTrusted) {
    QFile other(TestSupport::certPath("other-ca.crt"));
    QFile ours(TestSupport::certPath("ca.crt"));
    ASSERT_TRUE(other.open(QIODevice::ReadOnly) && ours.open(QIODevice::ReadOnly));
    const QByteArray otherPem = other.readAll();
    QByteArray bundle;
    // other-ca.crt is repeated until the bundle reaches 300 KiB, and ca.crt comes last. "server"
    // can only be accepted if the reader gets through the whole file.
    while (bundle.size() < 300 * 1024)
        bundle += otherPem;
    bundle += ours.readAll();
    const QString path = TestSupport::tempRoot() + "/large-bundle.pem";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bundle), bundle.size());
    file.close();

    THTTP::setSystemCaBundle(path);
    // With no extra CA, both servers depend on the bundle alone.
    THTTP::setExtraCaFile(QString());
    for (const char* cert : {"server", "other"}) {
        SCOPED_TRACE(cert);
        QString status;
        EXPECT_FALSE(postToServerWith(cert, &status).isEmpty());
        EXPECT_EQ(status, "200");
    }
}

// The roots are parsed once and shared, so a changed setting must still reach the very next
// handshake, in both directions, and a server left out must stay refused.
TEST_F(THTTPTest, ChangedCaSettingTakesEffectOnTheNextRequest) {
    const QString ca = TestSupport::certPath("ca.crt");
    const QString otherCa = TestSupport::certPath("other-ca.crt");
    struct Step {
        QString extraCa;
        bool accepted;
    };
    // Trust alternates between CAs and none. A cached set of roots that kept an earlier setting
    // would accept the refused steps or refuse the accepted ones.
    const Step steps[] = {{ca, true}, {otherCa, false}, {ca, true}, {QString(), false}, {ca, true}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.extraCa.toStdString());
        THTTP::setExtraCaFile(step.extraCa);
        // The service keeps one log across all steps, so each step counts only what it adds.
        const qsizetype before = service->requests().size();
        THTTP http;
        const QByteArray reply = http.Post(url("/vd/op"), "a=1", cpUTF8);
        EXPECT_EQ(!reply.isEmpty(), step.accepted);
        EXPECT_EQ(service->requests().size(), before + (step.accepted ? 1 : 0));
    }
    // And the second CA's server is trusted once its CA is the setting.
    start("other");
    THTTP::setExtraCaFile(otherCa);
    THTTP http;
    EXPECT_FALSE(http.Post(url("/vd/op"), "a=1", cpUTF8).isEmpty());
}

TEST_F(THTTPTest, UnreadableCaFileLeavesTheSystemStoreAlone) {
    const QString garbage = TestSupport::tempRoot() + "/not-a-ca.pem";
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Text with a PEM-style marker but no certificate in it, so the file cannot be parsed as a CA.
    file.write("-----BEGIN NOTHING-----\nabc\n");
    file.close();
    for (const QString& path : {garbage, TestSupport::tempRoot() + "/missing.pem"}) {
        SCOPED_TRACE(path.toStdString());
        // A failed setExtraCaFile also stops ca.crt, set in SetUp, from being trusted: the
        // "server" certificate is refused afterwards and nothing reaches the service.
        EXPECT_FALSE(THTTP::setExtraCaFile(path));
        THTTP http;
        EXPECT_TRUE(http.Post(url("/vd/op"), "a=1", cpUTF8).isEmpty());
        EXPECT_TRUE(service->requests().isEmpty());
    }
}

TEST_F(THTTPTest, NothingListeningFailsAtOnce) {
    const QString address = QStringLiteral("https://127.0.0.1:%1/vd/op").arg(closedPort());
    THTTP http;
    // The 15 s limits are far above the 5 s check below, so only a prompt refusal can pass.
    http.SetTimeouts(0, 15000, 15000, 15000);
    bool finished = false;
    QElapsedTimer clock;
    clock.start();
    const QByteArray reply = runBounded(
        http, [&] { return http.Post(address, "a=1", cpUTF8); }, 10s, &finished);
    EXPECT_TRUE(finished);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_TRUE(reply.isEmpty());
    EXPECT_TRUE(http.RawHeader().isEmpty());

    const QString target = TestSupport::tempRoot() + "/unanswered.bin";
    // A failed Get returns 0 but still leaves an empty file at the target.
    EXPECT_EQ(http.Get(address, target), 0u);
    EXPECT_TRUE(QFileInfo::exists(target));
    EXPECT_EQ(QFileInfo(target).size(), 0);
}

TEST_F(THTTPTest, OnlyHttpsAddressesLeaveTheClient) {
    QTcpServer plain;
    ASSERT_TRUE(plain.listen(QHostAddress::LocalHost, 0));
    const QString port = QString::number(plain.serverPort());
    const QString target = TestSupport::tempRoot() + "/refused.bin";
    // The listener is plain TCP, so only a non-https request could ever reach it. Five
    // 60-character labels and four dots make a 304-character host name, longer than a DNS name may
    // be.
    const QString addresses[] = {
        "http://127.0.0.1:" + port + "/vd/op",
        "ftp://127.0.0.1:" + port + "/vd/op",
        "file:///etc/hostname",
        "https://" + QString(60, QLatin1Char('a')) + "." + QString(60, QLatin1Char('b')) + "." +
            QString(60, QLatin1Char('c')) + "." + QString(60, QLatin1Char('d')) + "." +
            QString(60, QLatin1Char('e')) + ":" + port + "/vd/op",
    };
    for (const QString& address : addresses) {
        SCOPED_TRACE(address.left(60).toStdString());
        THTTP http;
        EXPECT_TRUE(http.Post(address, "a=1", cpUTF8).isEmpty());
        EXPECT_TRUE(http.RawHeader().isEmpty());
        // The same target is reused across cases, and each failed Get must leave it at size 0.
        EXPECT_EQ(http.Get(address, target), 0u);
        EXPECT_EQ(QFileInfo(target).size(), 0);
        // Connections are accepted by the system before anyone reads them: none may be waiting.
        EXPECT_FALSE(plain.waitForNewConnection(0));
    }
}

TEST_F(THTTPTest, MakeConnectOnlyRecordsTheAddress) {
    QTcpServer plain;
    ASSERT_TRUE(plain.listen(QHostAddress::LocalHost, 0));
    const QString port = QString::number(plain.serverPort());
    THTTP http;
    // MakeConnect only keeps the base address: the plain listener must see no connection
    // afterwards, and an http base is rejected.
    EXPECT_TRUE(http.MakeConnect("https://127.0.0.1:" + port));
    // A relative path is joined to the base with a '/', while an absolute https address is kept as
    // it is.
    EXPECT_EQ(http.GetFullUrl("vd/user/login"), "https://127.0.0.1:" + port + "/vd/user/login");
    EXPECT_EQ(http.GetFullUrl("https://other/x"), "https://other/x");
    EXPECT_FALSE(http.MakeConnect("http://127.0.0.1:" + port));
    EXPECT_FALSE(plain.waitForNewConnection(0));
}

struct BrokenReplyCase {
    const char* name;
    FakeReply reply;
};

TEST_F(THTTPTest, BodyCutShortIsAFailure) {
    // dropMidBody closes the connection partway through 200000 bytes. In the second case the reply
    // announces 6000 bytes but carries only 5000.
    FakeReply dropped = FakeReply::raw(200, randomBytes(200000), "application/octet-stream");
    dropped.dropMidBody = true;
    FakeReply longer = FakeReply::raw(200, randomBytes(5000), "application/octet-stream");
    longer.announcedLength = 6000;
    const BrokenReplyCase cases[] = {{"dropped mid-body", dropped},
                                     {"longer length announced", longer}};
    const QString target = TestSupport::tempRoot() + "/cut.bin";
    for (const BrokenReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        service->script("/vd/op", c.reply, 2);
        THTTP post;
        post.SetTimeouts(0, 5000, 5000, 5000);
        // The status line did arrive, so RawHeader is "200", yet the result is empty because the
        // body was incomplete.
        EXPECT_TRUE(post.Post(url("/vd/op"), "a=1", cpNone).isEmpty());
        EXPECT_EQ(post.RawHeader(), "200");

        THTTP get;
        get.SetTimeouts(0, 5000, 5000, 5000);
        // Get reports 0 for an incomplete body instead of the number of bytes it did receive.
        EXPECT_EQ(get.Get(url("/vd/op"), target), 0u);
        EXPECT_EQ(get.RawHeader(), "200");
    }
}

TEST_F(THTTPTest, SlowServerFailsWithinTheReceiveLimit) {
    FakeReply slow = FakeReply::service(0);
    slow.delayMs = 8000;
    service->script("/vd/op", slow);
    THTTP http;
    // The fourth limit, 500 ms, is the receive limit; the 8000 ms delay of the reply exceeds it
    // many times over.
    http.SetTimeouts(0, 15000, 15000, 500);
    QElapsedTimer clock;
    clock.start();
    bool finished = false;
    const QByteArray reply = runBounded(
        http, [&] { return http.Post(url("/vd/op"), "a=1", cpUTF8); }, 6s, &finished);
    EXPECT_TRUE(finished);
    EXPECT_TRUE(reply.isEmpty());
    EXPECT_GE(clock.elapsed(), 500);
    EXPECT_LT(clock.elapsed(), 4000);
    // The request was delivered, so the limit ended the wait for the reply, not the connect or the
    // send.
    EXPECT_EQ(service->requests().size(), 1);
}

TEST_F(THTTPTest, TheOverallLimitEndsAnExchangeTheOtherLimitsAllow) {
    // Neither peer stalls past a per-phase limit (there is none), yet each exchange must end
    // within the overall limit: a slow reply, and a handshake that never comes.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    FakeReply slow = FakeReply::service(0);
    slow.delayMs = 8000;
    service->script("/vd/op", slow);
    // The first address answers slowly; the second accepts TCP but never answers the TLS
    // handshake.
    const QString addresses[] = {
        url("/vd/op"), QStringLiteral("https://127.0.0.1:%1/vd/op").arg(silent.serverPort())};
    for (const QString& address : addresses) {
        SCOPED_TRACE(address.toStdString());
        THTTP http;
        // All per-phase limits are 0 (none), so only the 600 ms overall limit can end these
        // exchanges.
        ASSERT_TRUE(http.SetTimeouts(0, 0, 0, 0));
        http.setOverallLimit(600);
        QElapsedTimer clock;
        clock.start();
        bool finished = false;
        const QByteArray reply = runBounded(
            http, [&] { return http.Post(address, "a=1", cpUTF8); }, 6s, &finished);
        EXPECT_TRUE(finished);
        EXPECT_TRUE(reply.isEmpty());
        EXPECT_GE(clock.elapsed(), 600);
        EXPECT_LT(clock.elapsed(), 4000);
    }
    // Only the first address is the fake service, so exactly one request is logged over both
    // cases.
    EXPECT_EQ(service->requests().size(), 1);

    // 0 is no cap, and a negative value counts as 0.
    THTTP http;
    http.setOverallLimit(-5);
    EXPECT_EQ(http.overallLimit(), 0);
}

TEST_F(THTTPTest, ZeroLimitsWaitForASlowReply) {
    FakeReply slow = FakeReply::service(0);
    // 1500 ms is short enough for the 15 s bound, and the zero limits must neither cut it off nor
    // time out early.
    slow.delayMs = 1500;
    service->script("/vd/op", slow);
    THTTP http;
    ASSERT_TRUE(http.SetTimeouts(0, 0, 0, 0));
    bool finished = false;
    const QByteArray reply = runBounded(
        http, [&] { return http.Post(url("/vd/op"), "a=1", cpUTF8); }, 15s, &finished);
    EXPECT_TRUE(finished);
    EXPECT_EQ(reply, slow.body);
}

TEST_F(THTTPTest, SilentServerFailsWithinTheConnectLimit) {
    // Accepted by the system but never answered: the TLS handshake stalls.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    THTTP http;
    // The second limit, 500 ms, bounds the connect; it must also cover the TLS handshake that
    // never completes, since the TCP connect itself succeeds.
    http.SetTimeouts(0, 500, 0, 0);
    QElapsedTimer clock;
    clock.start();
    bool finished = false;
    const QString address = QStringLiteral("https://127.0.0.1:%1/vd/op").arg(silent.serverPort());
    const QByteArray reply = runBounded(
        http, [&] { return http.Post(address, "a=1", cpUTF8); }, 6s, &finished);
    EXPECT_TRUE(finished);
    EXPECT_TRUE(reply.isEmpty());
    EXPECT_LT(clock.elapsed(), 4000);
}

TEST_F(THTTPTest, AbortFromAnotherThreadEndsTheExchange) {
    FakeReply slow = FakeReply::service(0);
    // The 20 s delay keeps the Post waiting for its reply until Abort is called.
    slow.delayMs = 20000;
    service->script("/vd/op", slow);
    THTTP http;
    ASSERT_TRUE(http.SetTimeouts(0, 0, 0, 0));
    auto pending =
        std::async(std::launch::async, [&] { return http.Post(url("/vd/op"), "a=1", cpUTF8); });
    // Waiting until the request has reached the service ensures Abort hits an exchange already in
    // progress, not one still being set up.
    ASSERT_TRUE(service->waitForRequests(1, 10s));
    QElapsedTimer clock;
    clock.start();
    http.Abort();
    // A future made by std::async blocks in its destructor, so if this assertion fails the test
    // still waits until the Post ends.
    ASSERT_EQ(pending.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(pending.get().isEmpty());
    EXPECT_LT(clock.elapsed(), 3000);
}

// An abort that lands before the exchange starts (the request was asked to stop while it was
// still being set up) is not lost: nothing reaches the service, and the object stays stopped.
TEST_F(THTTPTest, AbortBeforeTheExchangeStartsIsKept) {
    THTTP http;
    // Abort is called before MakeConnect and before any request, and every call after it must
    // still fail at once.
    http.Abort();
    ASSERT_TRUE(http.MakeConnect(url("/vd/op")));
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(http.Post(url("/vd/op"), "a=1", cpUTF8).isEmpty());
    EXPECT_TRUE(http.RawHeader().isEmpty());
    QBuffer buffer;
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    // The device overload of Get is stopped by the earlier abort just as Post is.
    EXPECT_EQ(http.Get(url("/vd/op"), &buffer), 0u);
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_TRUE(service->requests().isEmpty());
}

TEST_F(THTTPTest, GetWritesTheExactBytesIntoTheFile) {
    const QByteArray content = randomBytes(300000);
    service->serveFile("/files/update.bin", content);
    const QString target = TestSupport::tempRoot() + "/update.bin";
    {
        // The old file is 400000 bytes, more than the 300000 downloaded. readFile matching content
        // exactly shows the target is truncated, not overwritten in place.
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(400000, 'x'));
    }
    THTTP http;
    http.SetTimeouts(0, 15000, 15000, 15000);
    EXPECT_EQ(http.Get(url("/files/update.bin"), target), quint32(content.size()));
    // GetSize reports the same byte count that Get returned.
    EXPECT_EQ(http.GetSize(), quint32(content.size()));
    EXPECT_EQ(http.RawHeader(), "200");
    EXPECT_TRUE(readFile(target) == content);

    const QList<FakeRequest> requests = service->requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first().method, "GET");
    EXPECT_TRUE(requests.first().body.isEmpty());
    EXPECT_FALSE(requests.first().hasHeader("Content-Type"));
    EXPECT_EQ(requests.first().header("Accept"), "*/*");
    EXPECT_EQ(requests.first().header("Connection"), "close");
}

TEST_F(THTTPTest, GetWritesAnErrorPageAsItCame) {
    service->script("/files/missing.bin", FakeReply::raw(404, "no such file", "text/plain"));
    const QString target = TestSupport::tempRoot() + "/missing.bin";
    THTTP http;
    // 12 is the length of "no such file": an error page is saved and counted like any body.
    EXPECT_EQ(http.Get(url("/files/missing.bin"), target), 12u);
    EXPECT_EQ(http.RawHeader(), "404");
    EXPECT_EQ(readFile(target), "no such file");
}

TEST_F(THTTPTest, AddressesAreSentPercentEncoded) {
    // The service serves the percent-encoded UTF-8 form of the name requested below, with its
    // space as %20, so the Get only succeeds if the client encodes the path that way.
    service->serveFile("/files/%E5%B9%BF%E5%91%8A%201.gif", "GIF89a");
    const QString target = TestSupport::tempRoot() + "/ad.gif";
    THTTP http;
    EXPECT_EQ(http.Get(url("/files/广告 1.gif"), target), 6u);
    EXPECT_EQ(readFile(target), "GIF89a");
}

TEST_F(THTTPTest, GetIntoADeviceWritesFromItsStart) {
    service->serveFile("/files/a.bin", "new");
    QBuffer buffer;
    // "old contents" is 12 bytes and the buffer is positioned at 5. Get writes from the start,
    // giving "new contents": the first 3 bytes are replaced and the rest is kept, because a device
    // is not truncated.
    buffer.setData("old contents");
    ASSERT_TRUE(buffer.open(QIODevice::ReadWrite));
    buffer.seek(5);
    THTTP http;
    EXPECT_EQ(http.Get(url("/files/a.bin"), &buffer), 3u);
    EXPECT_EQ(buffer.data(), "new contents");
}

TEST_F(THTTPTest, GetIntoAMissingFolderSendsNothing) {
    service->serveFile("/files/a.bin", "abc");
    const QString target = TestSupport::tempRoot() + "/no/such/folder/a.bin";
    THTTP http;
    // The target folder is checked before sending: no file is created and the service sees no
    // request.
    EXPECT_EQ(http.Get(url("/files/a.bin"), target), 0u);
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(service->requests().isEmpty());
}

TEST_F(THTTPTest, ReplyBytesArriveUnchanged) {
    const QByteArray withZeros = QByteArray("abc\0def", 7) + randomBytes(10000);
    // Characters outside the Basic Multilingual Plane and Korean text must survive the cpUTF8 path
    // unchanged.
    const QByteArray utf8 = QStringLiteral(R"({"msg":"张三 😀 ₩ 한국"})").toUtf8();
    struct Case {
        const char* name;
        QByteArray body;
        TCodePage codePage;
        QByteArray expected;
    } cases[] = {
        {"zero bytes inside", withZeros, cpNone, withZeros},
        {"utf-8 beyond code page 936", utf8, cpUTF8, utf8},
        {"malformed utf-8",
         QByteArray("a\xff"
                    "b"),
         cpUTF8,
         QByteArray("a\xef\xbf\xbd"
                    "b")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service->script("/vd/op", FakeReply::raw(200, c.body, "application/octet-stream"));
        THTTP http;
        EXPECT_TRUE(http.Post(url("/vd/op"), "a=1", c.codePage) == c.expected);
        // CodePage reports the code page given to the last Post.
        EXPECT_EQ(http.CodePage(), c.codePage);
    }
    service->serveFile("/files/text", utf8);
    THTTP http;
    // This Get overload returns the body instead of writing it to a file.
    EXPECT_EQ(http.Get(url("/files/text"), cpUTF8), utf8);
}

TEST_F(THTTPTest, MultipartBodyGoesOutByteForByte) {
    // The data contains zero bytes and bytes above 0x7f, so any text handling of file parts would
    // alter them.
    const QByteArray picture = QByteArray("\xff\xd8\xff\xe0\0\x10JFIF\0", 11) + randomBytes(3000);
    const QByteArray second = randomBytes(100);
    TMultipartData data(cpUTF8);
    // Fields go out in the order they are added; the integer 812 is written as its decimal text,
    // and two parts may share the name "file".
    data.Add("token", QStringLiteral("tok1"))
        .Add("userid", 812)
        .Add("file", "812-idnumfront-1718000000.jpg", "application/octet-stream", picture)
        .Add("file", "812-idnumrever-1718000000.png", "application/octet-stream", second);
    service->script("/vd/user/upload_picture", FakeReply::service(0, 2));

    THTTP http;
    // Each part is framed by "--", the boundary and CRLF, then its headers, a blank line and its
    // data followed by CRLF. The body ends with "--", the boundary, "--" and CRLF, using the fixed
    // boundary checked in Content-Type.
    const QByteArray reply = http.Post(url("/vd/user/upload_picture"), data, false, cpUTF8);
    EXPECT_EQ(http.RawHeader(), "200");
    EXPECT_FALSE(reply.isEmpty());

    const QByteArray b = "---------------------------7da30d3390726";
    const QByteArray expected =
        "--" + b + "\r\nContent-Disposition: form-data; name=\"token\"\r\n\r\ntok1\r\n" + "--" + b +
        "\r\nContent-Disposition: form-data; name=\"userid\"\r\n\r\n812\r\n" + "--" + b +
        "\r\nContent-Disposition: form-data; name=\"file\"; "
        "filename=\"812-idnumfront-1718000000.jpg\"\r\n"
        "Content-Type: application/octet-stream\r\n\r\n" +
        picture + "\r\n" + "--" + b +
        "\r\nContent-Disposition: form-data; name=\"file\"; "
        "filename=\"812-idnumrever-1718000000.png\"\r\n"
        "Content-Type: application/octet-stream\r\n\r\n" +
        second + "\r\n" + "--" + b + "--\r\n";
    const QList<FakeRequest> requests = service->requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_TRUE(requests.first().body == expected);
    EXPECT_EQ(requests.first().header("Content-Type"),
              "multipart/form-data; boundary=---------------------------7da30d3390726");
    const QList<FakeFormPart> parts = requests.first().multipartParts();
    // The third part, index 2, is the first file, so its name and data are checked against
    // picture.
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts[2].fileName, "812-idnumfront-1718000000.jpg");
    EXPECT_TRUE(parts[2].data == picture);
    // Posting the data leaves the TMultipartData object closed.
    EXPECT_TRUE(data.isClosed());
}

// Interim replies (1xx) come before the final one with headers of their own: only the final
// reply's headers count, so neither its date nor its cookies mix with theirs.
TEST_F(THTTPTest, HeadersOfInterimRepliesAreNotTheReplys) {
    FakeReply reply = FakeReply::service(0);
    using Header = QPair<QByteArray, QByteArray>;
    // A 100 reply without headers, then a 103 reply carrying its own Date, cookie and Location,
    // come before the final reply.
    reply.interim.append(FakeReply::Interim{100, {}});
    reply.interim.append(FakeReply::Interim{
        103,
        {Header("Date", "Mon, 01 Jan 2001 00:00:00 GMT"), Header("Set-Cookie", "early=1; path=/"),
         Header("Location", "https://localhost/early")}});
    reply.headers.append(Header("Date", "Sun, 06 Nov 1994 08:49:37 GMT"));
    reply.headers.append(Header("Set-Cookie", "sid=final; path=/"));
    service->script("/vd/op", reply);

    THTTP http;
    EXPECT_FALSE(http.Post(url("/vd/op"), "a=1", cpUTF8).isEmpty());
    EXPECT_EQ(http.RawHeader(), "200");
    http.GetGMTDate();
    http.GetCookie();
    http.GetLocation();
    EXPECT_EQ(http.GMTDate(), "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(http.GetCookies(), "sid=final");
    // Location appeared only in the 103 reply, so it must stay empty after GetLocation.
    EXPECT_TRUE(http.Location().isEmpty());
    int dates = 0;
    // responseHeaders must hold the final reply's headers only, so Date appears once.
    for (const auto& [name, value] : http.responseHeaders())
        dates += name.compare("Date", Qt::CaseInsensitive) == 0 ? 1 : 0;
    EXPECT_EQ(dates, 1);
}

TEST_F(THTTPTest, CookiesAndExtraHeadersGoOutOnlyWhenSet) {
    FakeReply withCookie = FakeReply::service(0);
    withCookie.headers.append({QByteArray("Set-Cookie"), QByteArray("sid=xyz; path=/; HttpOnly")});
    service->script("/vd/op", withCookie);
    // Two replies are scripted for the same path; the cookie comes only with the first.
    service->script("/vd/op", FakeReply::service(0));

    THTTP http;
    // Extra headers are separated by CRLF, with no CRLF after the last. The Accept-Language given
    // here replaces the default "zh-cn" instead of adding a second one.
    http.SetCustomHander("X-Trace: 7\r\nAccept-Language: en");
    http.SetReferer("https://localhost/start");
    EXPECT_FALSE(http.Post(url("/vd/op"), "a=1", cpUTF8).isEmpty());
    // Replies are not stored as cookies by themselves.
    EXPECT_TRUE(http.GetCookies().isEmpty());
    http.GetCookie();
    // GetCookie takes only the name=value pair from Set-Cookie, dropping path and HttpOnly.
    EXPECT_EQ(http.GetCookies(), "sid=xyz");

    EXPECT_FALSE(http.Post(url("/vd/op"), "a=1", cpUTF8).isEmpty());
    const QList<FakeRequest> requests = service->requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_FALSE(requests[0].hasHeader("Cookie"));
    // The first request went out before the cookie was stored; the second sends it back.
    EXPECT_EQ(requests[1].header("Cookie"), "sid=xyz");
    for (const FakeRequest& request : requests) {
        EXPECT_EQ(request.header("X-Trace"), "7");
        EXPECT_EQ(request.header("Referer"), "https://localhost/start");
        int languages = 0;
        for (const auto& header : request.headers)
            languages += header.first.compare("Accept-Language", Qt::CaseInsensitive) == 0;
        EXPECT_EQ(languages, 1);
        EXPECT_EQ(request.header("Accept-Language"), "en");
    }
}

TEST_F(THTTPTest, RequestLineInExtraHeadersNamesThePath) {
    service->script("/vd/other", FakeReply::service(0));
    THTTP http;
    // A first line starting with a method word overrides the path given to Post. Its query holds a
    // colon, so splitting it at the first ':' as a header would yield the name "get
    // /vd/other?t=12"; the loop below checks that no such header went out.
    http.SetCustomHander("get /vd/other?t=12:30 HTTP/1.1\r\nX-Trace: 8");
    EXPECT_FALSE(http.Post(url("/vd/op"), "a=1", cpUTF8).isEmpty());
    const QList<FakeRequest> requests = service->requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first().target, "/vd/other?t=12:30");
    EXPECT_EQ(requests.first().header("X-Trace"), "8");
    // The request line itself is no header.
    for (const auto& header : requests.first().headers)
        EXPECT_FALSE(header.first.toLower().startsWith("get")) << header.first.toStdString();
}

}  // namespace
