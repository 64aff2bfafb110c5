// Hot paths of the core: keyword matching and highlighting over one page of message rows, the
// display normaliser over the same page, and one masked log line.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>

#include "core/GlobalValUtil.h"
#include "core/Log.h"
#include "core/LogWriter.h"
#include "core/SearchKey.h"
#include "core/TextRoutines.h"

namespace {

constexpr int kPageRows = 200;

// A page of freight offers as members type them: routes, goods, vehicles, phone numbers, with
// the stray blanks and line breaks that the normaliser removes.
QStringList makePage() {
    const QStringList from{u"上海"_qs, u"苏州"_qs, u"广州"_qs, u"深圳"_qs, u"成都"_qs,
                           u"郑州"_qs, u"武汉"_qs, u"天津"_qs, u"宁波"_qs, u"西安"_qs};
    const QStringList to{u"北京"_qs, u"重庆"_qs, u"杭州"_qs,     u"长沙"_qs, u"沈阳"_qs,
                         u"昆明"_qs, u"南宁"_qs, u"乌鲁木齐"_qs, u"青岛"_qs, u"合肥"_qs};
    const QStringList goods{u"机械设备 12吨"_qs, u"日用百货 30方"_qs,   u"冷链 冻品 8吨"_qs,
                            u"钢材 32吨"_qs,     u"电子产品 轻泡货"_qs, u"建材 瓷砖 25吨"_qs};
    const QStringList vehicles{u"9.6米厢式货车"_qs, u"13米平板"_qs, u"17.5米高栏"_qs,
                               u"4.2米箱车"_qs, u"冷藏车"_qs};
    const QStringList notes{u"今天装货，价格面议"_qs, u"急走！现款结算"_qs,
                            u"长期合作 回头车优先"_qs, u"有需要的联系，非诚勿扰"_qs};
    QStringList page;
    quint32 seed = 12345;
    auto pick = [&seed](const QStringList& list) -> const QString& {
        seed = seed * 1103515245u + 12345u;
        return list[(seed >> 16) % list.size()];
    };
    for (int i = 0; i < kPageRows; ++i) {
        const QString phone =
            QStringLiteral("139%1").arg(10000000 + i * 7919 % 89999999, 8, 10, QLatin1Char('0'));
        page << QStringLiteral("  %1到%2   %3\r\n求%4  %5\r\n\r\n   电话%6 王先生  ")
                    .arg(pick(from), pick(to), pick(goods), pick(vehicles), pick(notes), phone);
    }
    return page;
}

const QStringList& page() {
    static const QStringList rows = makePage();
    return rows;
}

const QStringList& normalizedPage() {
    static const QStringList rows = [] {
        QStringList out;
        for (const QString& row : page())
            out << TextRoutines::NormalizeText(row);
        return out;
    }();
    return rows;
}

void BM_MatchKeysPage(benchmark::State& state) {
    // Mode 1: rows with either city; mode 2: rows with both the city and the goods. The phone
    // number keyword is skipped in both.
    const auto mode = qint32(state.range(0));
    GlobalValUtil global;
    global.SetKeys(mode == 1 ? u"上海，北京 13912345678"_qs : u"上海 钢材 13912345678"_qs);
    int matches = 0;
    for (auto _ : state) {
        matches = 0;
        for (const QString& row : normalizedPage())
            matches += global.MatchKeys(row, mode) ? 1 : 0;
        benchmark::DoNotOptimize(matches);
    }
    state.counters["matchedRows"] = matches;
    state.SetItemsProcessed(state.iterations() * kPageRows);
}
BENCHMARK(BM_MatchKeysPage)->Arg(1)->Arg(2);

// What the painter does per row: lower-case, find the hits, sort them by start.
void BM_HighlightPage(benchmark::State& state) {
    GlobalValUtil global;
    global.SetKeys(u"上海 北京 冷链 钢材 王先生 13912345678"_qs);
    int hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (const QString& row : normalizedPage()) {
            QList<SearchKey> keys;
            global.FindKeyPositions(row.toLower(), keys);
            std::sort(keys.begin(), keys.end(), [](const SearchKey& a, const SearchKey& b) {
                return a.startPos < b.startPos;
            });
            hits += int(keys.size());
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hitsPerPage"] = hits;
    state.SetItemsProcessed(state.iterations() * kPageRows);
}
BENCHMARK(BM_HighlightPage);

void BM_NormalizeTextPage(benchmark::State& state) {
    for (auto _ : state) {
        qsizetype total = 0;
        for (const QString& row : page())
            total += TextRoutines::NormalizeText(row).size();
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kPageRows);
}
BENCHMARK(BM_NormalizeTextPage);

const QByteArray kSecretLine =
    "POST https://service.example/vd/user/login body: username=wang01&password=s3cret!"
    "&deviceid=BFEBFBFF000306A9 reply: {\"status\":\"0\",\"data\":{\"token\" : "
    "\"2f1c0e9a7b6d4c3e\",\"userid\":\"1024\"}}";

// Masking and formatting of one line, without the file.
void BM_MaskedLogLineFormat(benchmark::State& state) {
    const QDateTime time = QDateTime::currentDateTime();
    for (auto _ : state) {
        const QByteArray line = LogWriter::formatLine(time, 4242, LogLevel::Info, "LOG_DATA",
                                                      LogWriter::maskSecrets(kSecretLine));
        benchmark::DoNotOptimize(line.data());
    }
}
BENCHMARK(BM_MaskedLogLineFormat);

// The whole write of one masked line into a log file in a temporary folder.
void BM_MaskedLogLineWrite(benchmark::State& state) {
    QTemporaryDir dir;
    if (!dir.isValid()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    LogWriter writer;
    writer.InitLogDir(dir.path());
    writer.setVerboseGate([] { return false; });
    for (auto _ : state)
        writer.WriteLog(LogLevel::Info, "LOG_DATA", kSecretLine);
}
BENCHMARK(BM_MaskedLogLineWrite);

}  // namespace

BENCHMARK_MAIN();
