// The cost of one request on the dispatcher's whole road (starter -> pool -> HTTPS transport ->
// reply parse -> result message handled by a window on the UI thread) against a bare libcurl
// POST of the same body to the same fake endpoint with the same TLS settings (certificate and
// host verified against the same trust list, a fresh connection per request). The ratio of the
// two is printed after the runs.
//
// The program makes its own test CA and server certificate with the openssl command, starts the
// fake service on 127.0.0.1 and keeps every per-user folder inside a temporary folder.

#include "core/CoreServices.h"
#include "core/Messages.h"
#include "core/MiscUtil.h"
#include "platform/MessageEvent.h"
#include "platform/MessageRouter.h"
#include "tests/fakeservice/FakeService.h"
#include "webapi/WebNormalAdapter.h"
#include "winhttp/THTTP.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

const QByteArray kPath = "/vd/user/get_user_name";
const QByteArray kToken = "bench-token-0123456789abcdef";

struct Setup {
    QString root;
    QString caFile;
    QByteArray trustPem;  // what the transport trusts: the system bundle plus the test CA
    QString systemBundlePath;
    FakeService* service = nullptr;
    WebNormalAdapter* adapter = nullptr;
    QByteArray url;
    QString error;
};

Setup& setup() {
    static Setup s;
    return s;
}

bool runOpenssl(const QString& dir, const QStringList& arguments) {
    QProcess process;
    process.setWorkingDirectory(dir);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

bool makeCertificates(const QString& dir) {
    QFile ext(dir + QStringLiteral("/server.ext"));
    if (!ext.open(QIODevice::WriteOnly))
        return false;
    ext.write(
        "basicConstraints=critical,CA:FALSE\n"
        "keyUsage=critical,digitalSignature,keyEncipherment\n"
        "extendedKeyUsage=serverAuth\n"
        "subjectAltName=DNS:localhost,IP:127.0.0.1\n");
    ext.close();
    const QString ec = QStringLiteral("ec_paramgen_curve:prime256v1");
    return runOpenssl(dir, {"req", "-x509", "-newkey", "ec", "-pkeyopt", ec, "-nodes", "-keyout",
                            "ca.key", "-out", "ca.crt", "-days", "30", "-subj",
                            "/CN=Tovan Bench CA", "-addext", "basicConstraints=critical,CA:TRUE",
                            "-addext", "keyUsage=critical,keyCertSign,cRLSign"}) &&
           runOpenssl(dir, {"req", "-newkey", "ec", "-pkeyopt", ec, "-nodes", "-keyout",
                            "server.key", "-out", "server.csr", "-subj", "/CN=localhost"}) &&
           runOpenssl(dir, {"x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey",
                            "ca.key", "-CAcreateserial", "-out", "server.crt", "-days", "30",
                            "-extfile", "server.ext"});
}

QString systemBundlePath() {
    QString path;
    if (CURL* handle = curl_easy_init()) {
        char* value = nullptr;
        if (curl_easy_getinfo(handle, CURLINFO_CAINFO, &value) == CURLE_OK && value)
            path = QFile::decodeName(value);
        curl_easy_cleanup(handle);
    }
    return path;
}

bool start(const QString& root) {
    Setup& s = setup();
    s.root = root;
    for (const char* name :
         {"XDG_RUNTIME_DIR", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
        const QString dir = root + QLatin1Char('/') + QString::fromLatin1(name).toLower();
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(name, dir.toUtf8());
    }
    if (!makeCertificates(root)) {
        s.error = QStringLiteral("could not make the certificates with openssl");
        return false;
    }
    s.caFile = root + QStringLiteral("/ca.crt");

    FakeService::Options options;
    options.certFile = root + QStringLiteral("/server.crt");
    options.keyFile = root + QStringLiteral("/server.key");
    s.service = new FakeService(options);
    s.service->setHandler(kPath, [](const FakeRequest& request) {
        return FakeReply::service(0, QStringLiteral("member-") + request.field("userid"));
    });
    if (!s.service->start()) {
        s.error = s.service->errorString();
        return false;
    }

    THTTP::globalInit();
    THTTP::setExtraCaFile(s.caFile);
    QFile ca(s.caFile);
    ca.open(QIODevice::ReadOnly);
    s.systemBundlePath = systemBundlePath();
    QFile bundle(s.systemBundlePath);
    bundle.open(QIODevice::ReadOnly);
    s.trustPem = bundle.readAll() + '\n' + ca.readAll();

    CoreOptions core;
    core.dataDir = root + QStringLiteral("/data");
    core.exePath = root + QStringLiteral("/bin/tovan");
    core.settingsPath = root + QStringLiteral("/client.ini");
    core.arguments = {QStringLiteral("tovan"), QStringLiteral("--host=localhost"),
                      QStringLiteral("--https-port=%1").arg(s.service->port()),
                      QStringLiteral("--ca-file=%1").arg(s.caFile)};
    CoreServices::create(core);
    MiscUtil* util = MiscUtil::instance();
    util->setClientSettings(ClientSettings::load(core.settingsPath, core.arguments));
    util->InitServerUrls();
    s.url = util->requestUrl(ServiceUrl::GetUserName);

    s.adapter = new WebNormalAdapter();
    s.adapter->mToken = kToken;
    return true;
}

void stop() {
    Setup& s = setup();
    delete s.adapter;
    s.adapter = nullptr;
    if (s.service)
        s.service->stop();
    delete s.service;
    s.service = nullptr;
}

// Argument 0: the transport's real trust list (the system bundle and the test CA), read on every
// handshake. Argument 1: the test CA alone, so the handshake is cheap and the road's own
// overhead stands out.
QByteArray selectTrust(const benchmark::State& state) {
    Setup& s = setup();
    const bool testCaOnly = state.range(0) != 0;
    // The transport reads "the system bundle" from here; the test CA stands in for it.
    THTTP::setSystemCaBundle(testCaOnly ? s.caFile : s.systemBundlePath);
    QFile ca(s.caFile);
    ca.open(QIODevice::ReadOnly);
    return testCaOnly ? ca.readAll() : s.trustPem;
}

// The main window as far as this request goes: counts the results it handled and reads the
// name from the request object, as the window does; ends the wait for the result.
class ResultWindow : public QObject {
public:
    int handled = 0;
    QString lastName;
    QEventLoop* waiting = nullptr;

protected:
    bool event(QEvent* event) override {
        const MessageEvent* message = MessageEvent::cast(event);
        if (!message)
            return QObject::event(event);
        if (message->message == MSG_GET_USER_NAME_RESULT) {
            ++handled;
            lastName = setup().adapter->userNameRequest().mUserName;
            if (waiting)
                waiting->quit();
        }
        return true;
    }
};

void BM_DispatcherRoad(benchmark::State& state) {
    Setup& s = setup();
    selectTrust(state);
    ResultWindow window;
    s.adapter->SetClientMainHwnd(MessageRouter::instance().registerReceiver(&window));
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    window.waiting = &loop;
    qint32 userId = 0;
    for (auto _ : state) {
        const int before = window.handled;
        s.adapter->GetUserName(++userId);
        // The UI thread sleeps in its event loop until the result message wakes it.
        limit.start(20000);
        if (window.handled == before)
            loop.exec();
        limit.stop();
        if (window.handled == before) {
            state.SkipWithError("no result within 20 s");
            break;
        }
    }
    window.waiting = nullptr;
    if (!state.error_occurred() && window.lastName != QStringLiteral("member-%1").arg(userId))
        state.SkipWithError("the window read another result than the last one");
    state.SetItemsProcessed(state.iterations());
}

// The request object alone, run on the calling thread: the transport and the reply parse without
// the pool, the routing and the message; splits the road's cost in two.
class CountingCallback : public WebAPI_Callback {
public:
    void OnCallback(TDataCallback_tag data) override {
        ++delivered;
        lastCode = data.code;
    }
    int delivered = 0;
    qint32 lastCode = -1;
};

void BM_RequestRunOnCaller(benchmark::State& state) {
    selectTrust(state);
    CountingCallback callback;
    Webapi_GetUserName request(&callback);
    request.mPara.token = kToken;
    qint32 userId = 0;
    for (auto _ : state) {
        request.mPara.userid = ++userId;
        request.Run();
        if (callback.lastCode != 0) {
            state.SkipWithError("the request failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

size_t discardBody(char*, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(size * count, ' ');
    return size * count;
}

// One POST with a fresh handle and connection, verified against `trust`.
bool barePost(const QByteArray& url, const QByteArray& body, QByteArray& trust) {
    CURL* handle = curl_easy_init();
    if (!handle)
        return false;
    std::string reply;
    curl_blob blob{trust.data(), size_t(trust.size()), CURL_BLOB_NOCOPY};
    curl_easy_setopt(handle, CURLOPT_URL, url.constData());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(handle, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &blob);
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, discardBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &reply);
    const CURLcode rc = curl_easy_perform(handle);
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(handle);
    return rc == CURLE_OK && status == 200 && !reply.empty();
}

void BM_BareCurlPost(benchmark::State& state) {
    Setup& s = setup();
    QByteArray trust = selectTrust(state);
    qint32 userId = 0;
    for (auto _ : state) {
        const QByteArray body = "token=" + kToken + "&userid=" + QByteArray::number(++userId);
        if (!barePost(s.url, body, trust)) {
            state.SkipWithError("bare POST failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_DispatcherRoad)
    ->ArgName("testCaOnly")
    ->Arg(0)
    ->Arg(1)
    ->MinTime(2.0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RequestRunOnCaller)
    ->ArgName("testCaOnly")
    ->Arg(0)
    ->Arg(1)
    ->MinTime(2.0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareCurlPost)
    ->ArgName("testCaOnly")
    ->Arg(0)
    ->Arg(1)
    ->MinTime(2.0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Prints the runs as usual and, at the end, the road's cost as a multiple of the bare POST's.
// With --benchmark_repetitions the medians are compared.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const std::string name = run.run_name.function_name + "/" + run.run_name.args;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                m_medianMs[name] = run.GetAdjustedRealTime();
            } else if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                m_lastMs[name] = run.GetAdjustedRealTime();  // in the run's unit, ms
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const char* args : {"testCaOnly:0", "testCaOnly:1"}) {
            const double road = perRequestMs(std::string("BM_DispatcherRoad/") + args);
            const double bare = perRequestMs(std::string("BM_BareCurlPost/") + args);
            if (road <= 0 || bare <= 0)
                continue;
            std::printf(
                "%s: dispatcher road %.3f ms per request, bare libcurl POST %.3f ms: "
                "ratio %.2f\n",
                args, road, bare, road / bare);
        }
    }

private:
    double perRequestMs(const std::string& name) const {
        if (const auto it = m_medianMs.find(name); it != m_medianMs.end())
            return it->second;
        const auto it = m_lastMs.find(name);
        return it != m_lastMs.end() ? it->second : 0.0;
    }

    std::map<std::string, double> m_medianMs;
    std::map<std::string, double> m_lastMs;
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/tovan-bench-XXXXXX"));
    if (!root.isValid() || !start(root.path())) {
        std::fprintf(stderr, "set-up failed: %s\n", qPrintable(setup().error));
        stop();
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        stop();
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    stop();
    return 0;
}
