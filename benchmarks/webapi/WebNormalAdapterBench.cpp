// The cost of one request on the dispatcher's whole road (starter -> pool -> HTTPS transport ->
// reply parse -> result message handled by a window on the UI thread) against a fair floor: a
// bare libcurl POST of the same body to the same fake endpoint with the same TLS settings
// (certificate and host verified, a fresh connection and a full handshake per request) and the
// same trust list, parsed once into one OpenSSL store as the transport does.
//
//   webapi_bench [Google Benchmark options]   the cases one after another
//   webapi_bench --road-ratio [--pairs=N] [--batch=K]
//       the road and the floor in interleaved pairs (the order swapped every pair), for the full
//       trust list (system bundle + test CA) and for the test CA alone; prints the median of the
//       per-pair ratios road / floor. Each sample is the mean of K requests.
//   webapi_bench --only=road|caller|floor [--batch=K]
//       K requests of one case (test CA only), for a profiler around the program.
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

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <time.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

const QByteArray kPath = "/vd/user/get_user_name";
const QByteArray kToken = "bench-token-0123456789abcdef";

// The trust lists a case can run with.
enum class Trust { Full, TestCaOnly };

struct Setup {
    QString root;
    QString caFile;
    QString systemBundlePath;
    // The floor's roots, each parsed once: the system bundle plus the test CA, and the test CA.
    X509_STORE* fullRoots = nullptr;
    X509_STORE* testCaRoots = nullptr;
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

// A store holding every certificate of `pem`, flagged as the transport flags its own.
X509_STORE* parseRoots(const QByteArray& pem) {
    X509_STORE* roots = X509_STORE_new();
    if (!roots)
        return nullptr;
    X509_STORE_set_flags(roots, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
    BIO* bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    int added = 0;
    while (X509* cert = bio ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr) {
        added += X509_STORE_add_cert(roots, cert) == 1;
        X509_free(cert);
    }
    ERR_clear_error();
    BIO_free(bio);
    if (added == 0) {
        X509_STORE_free(roots);
        return nullptr;
    }
    return roots;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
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
    s.systemBundlePath = systemBundlePath();
    const QByteArray caPem = readAll(s.caFile);
    s.fullRoots = parseRoots(readAll(s.systemBundlePath) + '\n' + caPem);
    s.testCaRoots = parseRoots(caPem);
    if (!s.fullRoots || !s.testCaRoots) {
        s.error = QStringLiteral("could not read the trust lists");
        return false;
    }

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
    X509_STORE_free(s.fullRoots);
    X509_STORE_free(s.testCaRoots);
    s.fullRoots = s.testCaRoots = nullptr;
}

// Sets the transport's trust list (the system bundle and the test CA, or the test CA alone; the
// transport parses it once) and returns the floor's store with the same roots.
X509_STORE* selectTrust(Trust trust) {
    Setup& s = setup();
    const bool testCaOnly = trust == Trust::TestCaOnly;
    // The transport reads "the system bundle" from here; the test CA stands in for it.
    THTTP::setSystemCaBundle(testCaOnly ? s.caFile : s.systemBundlePath);
    return testCaOnly ? s.testCaRoots : s.fullRoots;
}

Trust trustOf(const benchmark::State& state) {
    return state.range(0) != 0 ? Trust::TestCaOnly : Trust::Full;
}

QByteArray bodyFor(qint32 userId) {
    return "token=" + kToken + "&userid=" + QByteArray::number(userId);
}

// --- the road ------------------------------------------------------------------------------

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

// Starts requests through the dispatcher and waits, in the UI thread's event loop, for the
// window to handle each result.
class Road {
public:
    Road() {
        setup().adapter->SetClientMainHwnd(MessageRouter::instance().registerReceiver(&m_window));
        m_limit.setSingleShot(true);
        QObject::connect(&m_limit, &QTimer::timeout, &m_loop, &QEventLoop::quit);
        m_window.waiting = &m_loop;
    }
    ~Road() { m_window.waiting = nullptr; }

    // One request; false when no result came within 20 s or the window read another one.
    bool request(qint32 userId) {
        const int before = m_window.handled;
        setup().adapter->GetUserName(userId);
        // The UI thread sleeps in its event loop until the result message wakes it.
        m_limit.start(20000);
        if (m_window.handled == before)
            m_loop.exec();
        m_limit.stop();
        return m_window.handled != before &&
               m_window.lastName == QStringLiteral("member-%1").arg(userId);
    }

private:
    ResultWindow m_window;
    QEventLoop m_loop;
    QTimer m_limit;
};

void BM_DispatcherRoad(benchmark::State& state) {
    selectTrust(trustOf(state));
    Road road;
    qint32 userId = 0;
    for (auto _ : state) {
        if (!road.request(++userId)) {
            state.SkipWithError("no result, or not the last one, within 20 s");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// --- the request object on the caller --------------------------------------------------------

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

class CallerRun {
public:
    CallerRun() : m_request(&m_callback) { m_request.mPara.token = kToken; }
    bool request(qint32 userId) {
        m_request.mPara.userid = userId;
        m_request.Run();
        return m_callback.lastCode == 0 &&
               m_request.mUserName == QStringLiteral("member-%1").arg(userId);
    }

private:
    CountingCallback m_callback;
    Webapi_GetUserName m_request;
};

void BM_RequestRunOnCaller(benchmark::State& state) {
    selectTrust(trustOf(state));
    CallerRun caller;
    qint32 userId = 0;
    for (auto _ : state) {
        if (!caller.request(++userId)) {
            state.SkipWithError("the request failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// --- the floor -------------------------------------------------------------------------------

size_t keepBody(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// Gives the connection's TLS context the once-parsed roots (the context takes a reference).
// libcurl's own CA cache (CURLOPT_CA_CACHE_TIMEOUT) lives in the handle's private multi handle,
// which a fresh handle per request does not keep; a shared handle would also share TLS
// sessions, and the road makes a full handshake every time.
CURLcode installRoots(CURL*, void* sslContext, void* roots) {
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(sslContext), static_cast<X509_STORE*>(roots));
    return CURLE_OK;
}

// One POST with a fresh handle and connection, verified against `roots`; false unless the reply
// is a 200 naming the member.
bool barePost(const QByteArray& url, const QByteArray& body, X509_STORE* roots, qint32 userId) {
    CURL* handle = curl_easy_init();
    if (!handle)
        return false;
    std::string reply;
    curl_easy_setopt(handle, CURLOPT_URL, url.constData());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(handle, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(handle, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, installRoots);
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, roots);
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, keepBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &reply);
    const CURLcode rc = curl_easy_perform(handle);
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(handle);
    const std::string name = "member-" + std::to_string(userId);
    return rc == CURLE_OK && status == 200 && reply.find(name) != std::string::npos;
}

void BM_BareCurlPost(benchmark::State& state) {
    Setup& s = setup();
    X509_STORE* roots = selectTrust(trustOf(state));
    qint32 userId = 0;
    for (auto _ : state) {
        ++userId;
        if (!barePost(s.url, bodyFor(userId), roots, userId)) {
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
// With --benchmark_repetitions the medians are compared. The cases run one after another, so on
// a machine whose load changes the interleaved --road-ratio mode is the one to trust.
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

// --- interleaved pairs -----------------------------------------------------------------------

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The process's processor time (every thread, the fake service's too) in milliseconds.
double processCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Milliseconds per request over `batch` requests of `one` (negative when one failed); adds the
// processor time per request to `cpuMs`.
double timeBatch(int batch, qint32& userId, const std::function<bool(qint32)>& one,
                 std::vector<double>* cpuMs = nullptr) {
    const double cpuBegin = processCpuMs();
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < batch; ++i) {
        if (!one(++userId))
            return -1;
    }
    const std::chrono::duration<double, std::milli> spent =
        std::chrono::steady_clock::now() - begin;
    if (cpuMs)
        cpuMs->push_back((processCpuMs() - cpuBegin) / batch);
    return spent.count() / batch;
}

// The road, the request object on the caller and the floor, in `pairs` rounds of one batch each;
// the road and the caller run before the floor in one round and after it in the next. Prints the
// medians and the median of the per-round ratios; false when a request failed.
bool interleaved(Trust trust, const char* label, int pairs, int batch) {
    Setup& s = setup();
    X509_STORE* roots = selectTrust(trust);
    Road road;
    CallerRun caller;
    qint32 userId = 1000000 * (trust == Trust::Full ? 1 : 2);
    const auto roadOne = [&road](qint32 id) { return road.request(id); };
    const auto callerOne = [&caller](qint32 id) { return caller.request(id); };
    const auto floorOne = [&s, roots](qint32 id) {
        return barePost(s.url, bodyFor(id), roots, id);
    };

    // Warm-up: threads, caches and the server's first connections.
    if (timeBatch(batch, userId, roadOne) < 0 || timeBatch(batch, userId, callerOne) < 0 ||
        timeBatch(batch, userId, floorOne) < 0) {
        std::fprintf(stderr, "%s: a warm-up request failed\n", label);
        return false;
    }
    std::vector<double> roadMs, callerMs, floorMs, roadRatio, callerRatio;
    std::vector<double> roadCpu, callerCpu, floorCpu;
    for (int i = 0; i < pairs; ++i) {
        double r = 0, c = 0, f = 0;
        if (i % 2 == 0) {
            r = timeBatch(batch, userId, roadOne, &roadCpu);
            c = timeBatch(batch, userId, callerOne, &callerCpu);
            f = timeBatch(batch, userId, floorOne, &floorCpu);
        } else {
            f = timeBatch(batch, userId, floorOne, &floorCpu);
            c = timeBatch(batch, userId, callerOne, &callerCpu);
            r = timeBatch(batch, userId, roadOne, &roadCpu);
        }
        if (r < 0 || c < 0 || f < 0) {
            std::fprintf(stderr, "%s: a request failed in round %d\n", label, i + 1);
            return false;
        }
        roadMs.push_back(r);
        callerMs.push_back(c);
        floorMs.push_back(f);
        roadRatio.push_back(r / f);
        callerRatio.push_back(c / f);
    }
    std::printf(
        "%s: road %.3f ms, request on the caller %.3f ms, floor %.3f ms per request (medians of "
        "%d rounds of %d)\n",
        label, median(roadMs), median(callerMs), median(floorMs), pairs, batch);
    std::printf(
        "%s: processor time (all threads) road %.3f ms, caller %.3f ms, floor %.3f ms per "
        "request (medians)\n",
        label, median(roadCpu), median(callerCpu), median(floorCpu));
    std::printf("%s: caller / floor %.2f (median of per-round ratios)\n", label,
                median(callerRatio));
    std::printf("%s: road / floor %.2f (median of per-round ratios; min %.2f, max %.2f)\n", label,
                median(roadRatio), *std::min_element(roadRatio.begin(), roadRatio.end()),
                *std::max_element(roadRatio.begin(), roadRatio.end()));
    std::fflush(stdout);
    return true;
}

// One case alone, `count` requests, for a profiler or `perf stat` around the program.
bool single(const char* which, int count) {
    Setup& s = setup();
    X509_STORE* roots = selectTrust(Trust::TestCaOnly);
    qint32 userId = 3000000;
    double ms = -1;
    if (std::strcmp(which, "road") == 0) {
        Road road;
        ms = timeBatch(count, userId, [&road](qint32 id) { return road.request(id); });
    } else if (std::strcmp(which, "caller") == 0) {
        CallerRun caller;
        ms = timeBatch(count, userId, [&caller](qint32 id) { return caller.request(id); });
    } else {
        ms = timeBatch(count, userId,
                       [&s, roots](qint32 id) { return barePost(s.url, bodyFor(id), roots, id); });
    }
    std::printf("%s: %.3f ms per request over %d (one CA)\n", which, ms, count);
    return ms >= 0;
}

// The text after "--name=" among the arguments, or null.
const char* textOption(int argc, char** argv, const char* name) {
    const size_t length = std::strlen(name);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], name, length) == 0 && argv[i][length] == '=')
            return argv[i] + length + 1;
    }
    return nullptr;
}

// The value of "--name=N" among the arguments, or `fallback`.
int intOption(int argc, char** argv, const char* name, int fallback) {
    const char* text = textOption(argc, argv, name);
    return text ? std::max(1, std::atoi(text)) : fallback;
}

bool hasOption(int argc, char** argv, const char* name) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0)
            return true;
    }
    return false;
}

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
    if (const char* which = textOption(argc, argv, "--only")) {
        const bool ok = single(which, intOption(argc, argv, "--batch", 500));
        stop();
        return ok ? 0 : 1;
    }
    if (hasOption(argc, argv, "--road-ratio")) {
        const int pairs = intOption(argc, argv, "--pairs", 21);
        const int batch = intOption(argc, argv, "--batch", 10);
        const bool ok = interleaved(Trust::Full, "full trust list", pairs, batch) &&
                        interleaved(Trust::TestCaOnly, "one CA", pairs, batch);
        stop();
        return ok ? 0 : 1;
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
