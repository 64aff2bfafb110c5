/*
 * Measures how much more reading a 200-row list reply into a reply buffer costs than parsing the
 * same text with QJsonDocument alone. replyText builds the reply once from a generated board.
 * parseIntoBuffer runs the real request's ParseResponse into a reused BufQueue, while
 * parseJsonOnly only parses. Three benchmarks time each reading on its own and compare them in
 * interleaved batches by thread CPU time.
 */
#include "feed/Webapi_getData_New.h"
#include "tests/fakeservice/FakeState.h"
#include "tests/fakeservice/operations/FeedOperations.h"
#include "webapi/BufQueue.h"
#include "webapi/RequestTypes.h"

#include <benchmark/benchmark.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <chrono>
#include <vector>

#include <time.h>

// Reading a 200-row list reply into a reply buffer (rows, display texts, dates, icons) against
// parsing the same reply with QJsonDocument alone.

namespace {

// A list-page reply of the newest 200 messages of a generated board.
const QString& replyText() {
    // A board of 100 posters and 2000 messages. The last 200 entries of the state's list are taken
    // from the end backwards, and isauth alternates with the parity of the id.
    static const QString text = [] {
        FakeState state;
        FeedStoreOptions options;
        options.posters = 100;
        options.messages = 2000;
        loadFeedStore(state, options);
        const QList<FakeMessage> messages = state.messages();
        QJsonArray detail;
        for (qsizetype i = messages.size() - 1; i >= messages.size() - 200; --i) {
            const FakeMessage& m = messages[i];
            detail.append(QJsonObject{
                {"id", double(m.id)},
                {"type", m.type},
                {"status", m.status},
                {"isauth", int(m.id % 2)},
                {"userid", QString::number(m.userId)},
                {"content", m.content},
                {"post_date", m.addTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))},
                {"appType", m.appType},
            });
        }
        // The rows are wrapped as a reply with status 0 and written as compact JSON, once per
        // process.
        const QJsonObject data{{"count", 200}, {"total", 2000}, {"detail", detail}};
        return QString::fromUtf8(
            QJsonDocument(QJsonObject{{"status", 0}, {"msg", "ok"}, {"data", data}})
                .toJson(QJsonDocument::Compact));
    }();
    return text;
}

// The request is given no globals and no URL table and writes into the caller's buffer. It returns
// the buffer's realCount when ParseResponse reports status 0, and −1 otherwise. The buffer is
// reused from call to call.
qint32 parseIntoBuffer(BufQueue& buf, const QString& reply) {
    Webapi_getData_New request(nullptr, REQ_GET_DATA);
    request.globals = nullptr;
    request.urlTable = nullptr;
    request.dataBuf = &buf;
    request.SetPara(QString(), 0, 0);
    const qint32 status = request.ParseResponse(reply);
    return status == 0 ? buf.realCount : -1;
}

// The size of the data object is returned only so that the parse result is used.
qsizetype parseJsonOnly(const QString& reply) {
    const QJsonDocument document = QJsonDocument::fromJson(reply.toUtf8());
    return document.object().value(QLatin1String("data")).toObject().size();
}

void BM_ParseReplyIntoBuffer(benchmark::State& state) {
    const QString& reply = replyText();
    BufQueue buf(200, 1);
    for (auto _ : state) {
        const qint32 rows = parseIntoBuffer(buf, reply);
        if (rows != 200)
            state.SkipWithError("the reply did not parse");
        benchmark::DoNotOptimize(rows);
    }
    // Bytes are counted as the UTF-16 text size, two bytes per code unit.
    state.SetBytesProcessed(state.iterations() * reply.size() * 2);
}
BENCHMARK(BM_ParseReplyIntoBuffer);

void BM_ParseReplyJsonOnly(benchmark::State& state) {
    const QString& reply = replyText();
    for (auto _ : state)
        benchmark::DoNotOptimize(parseJsonOnly(reply));
    state.SetBytesProcessed(state.iterations() * reply.size() * 2);
}
BENCHMARK(BM_ParseReplyJsonOnly);

// CPU time of the calling thread: what one reading costs, whatever else runs on the machine.
std::chrono::nanoseconds threadCpuTime() {
    // CPU time used by this thread alone, so time spent by other threads and processes does not
    // count.
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Both readings in interleaved pairs (a batch of each in turn, their thread CPU times compared),
// reported as the median ratio over the pairs (aim: at most 1.5) and the spread of the ratios.
void BM_ParseReplyRatio(benchmark::State& state) {
    // 31 pairs of 20 calls each. With all 31 ratios kept, the median is index 15, the middle
    // value.
    constexpr int kPairs = 31;
    constexpr int kBatch = 20;
    const QString& reply = replyText();
    BufQueue buf(200, 1);
    for (auto _ : state) {
        std::vector<double> ratios;
        for (int pair = 0; pair < kPairs; ++pair) {
            const auto t0 = threadCpuTime();
            for (int i = 0; i < kBatch; ++i)
                benchmark::DoNotOptimize(parseIntoBuffer(buf, reply));
            const auto t1 = threadCpuTime();
            for (int i = 0; i < kBatch; ++i)
                benchmark::DoNotOptimize(parseJsonOnly(reply));
            const auto t2 = threadCpuTime();
            // A pair whose JSON batch shows no measurable CPU time is dropped, which avoids
            // dividing by zero. Each ratio is buffer time over JSON time.
            if (t2 > t1)
                ratios.push_back(double((t1 - t0).count()) / double((t2 - t1).count()));
        }
        std::sort(ratios.begin(), ratios.end());
        if (ratios.empty()) {
            state.SkipWithError("no time measured");
            break;
        }
        // After sorting, the middle element is the median, and the first and last are the spread.
        state.counters["ratio"] = ratios[ratios.size() / 2];
        state.counters["ratio_min"] = ratios.front();
        state.counters["ratio_max"] = ratios.back();
        state.counters["pairs"] = double(ratios.size());
    }
}
// One iteration runs every pair once; the timing shown is for the whole run, and the ratio
// counters carry the result.
BENCHMARK(BM_ParseReplyRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
