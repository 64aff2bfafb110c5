#include "feed/Webapi_getData_New.h"
#include "tests/fakeservice/FakeState.h"
#include "tests/fakeservice/operations/FeedOperations.h"
#include "webapi/BufQueue.h"
#include "webapi/RequestTypes.h"

#include <benchmark/benchmark.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>

// Reading a 200-row list reply into a reply buffer (rows, display texts, dates, icons) against
// parsing the same reply with QJsonDocument alone.

namespace {

// A list-page reply of the newest 200 messages of a generated board.
const QString& replyText() {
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
        const QJsonObject data{{"count", 200}, {"total", 2000}, {"detail", detail}};
        return QString::fromUtf8(
            QJsonDocument(QJsonObject{{"status", 0}, {"msg", "ok"}, {"data", data}})
                .toJson(QJsonDocument::Compact));
    }();
    return text;
}

qint32 parseIntoBuffer(BufQueue& buf, const QString& reply) {
    Webapi_getData_New request(nullptr, REQ_GET_DATA);
    request.globals = nullptr;
    request.urlTable = nullptr;
    request.dataBuf = &buf;
    request.SetPara(QString(), 0, 0);
    const qint32 status = request.ParseResponse(reply);
    return status == 0 ? buf.realCount : -1;
}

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

// Both readings in turn, reported as the ratio of their times (aim: below 1.5).
void BM_ParseReplyRatio(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const QString& reply = replyText();
    BufQueue buf(200, 1);
    Clock::duration full{};
    Clock::duration jsonOnly{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(parseIntoBuffer(buf, reply));
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(parseJsonOnly(reply));
        const auto t2 = Clock::now();
        full += t1 - t0;
        jsonOnly += t2 - t1;
    }
    if (jsonOnly.count() > 0)
        state.counters["ratio"] = double(full.count()) / double(jsonOnly.count());
}
BENCHMARK(BM_ParseReplyRatio);

}  // namespace
