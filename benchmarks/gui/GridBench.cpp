// Painting the message grid: a screenful of sample rows, a jump to row 30,000, and the layout of
// one row's text. Runs offscreen.
#include "core/GlobalValUtil.h"
#include "core/LocalDataStore.h"
#include "feed/WebdataAdapter.h"
#include "gui/board/CustomText.h"
#include "gui/board/FontTextMeasure.h"
#include "gui/board/RowIcons.h"
#include "gui/board/TColor.h"
#include "gui/board/TDrawProxy.h"
#include "gui/widgets/ChineseFonts.h"
#include "gui/widgets/DrawGrid.h"
#include "tests/gui/SampleRows.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>

#include <memory>

namespace {

constexpr qint32 kTotal = 50000;

// A full-screen list grid over a feed engine whose threads don't run.
struct Board {
    Board() {
        adapter = SampleRows::quietAdapter(globals);
        grid.resize(1280, 900);
        QFont font(QStringLiteral(u"宋体"));
        font.setPixelSize(16);
        grid.setFont(font);
        grid.SetColor(TColor::toQColor(settings.uiConfig.BackgroundColor));
        grid.show();  // the viewport takes its size
        grid.FillWidthWithColumn(1);
        proxy.Init(&grid, nullptr, adapter.get(), RowIcons::make());
        adapter->mCount = kTotal;
        grid.SetRowCount(kTotal);
        image = QImage(grid.viewport()->size(), QImage::Format_RGB32);
    }
    void paint() {
        QPainter painter(&image);
        grid.paintRows(painter);
    }

    GlobalValUtil globals;
    LocalDataStore settings{QDir::tempPath() + QStringLiteral("/tovan-grid-bench-LocalData")};
    std::unique_ptr<WebdataAdapter> adapter;
    DrawGrid grid;
    TDrawProxy proxy{&globals, &settings};
    QImage image;
};

void BM_PaintScreenful(benchmark::State& state) {
    Board board;
    SampleRows::fillView(board.adapter->mListView, 0, WebdataAdapter::kPageRows);
    board.paint();  // the rows get their heights
    for (auto _ : state)
        board.paint();
    state.counters["rows"] = board.grid.VisibleRowCount();
}
BENCHMARK(BM_PaintScreenful)->Unit(benchmark::kMillisecond);

void BM_JumpToRow30000AndPaint(benchmark::State& state) {
    Board board;
    SampleRows::fillView(board.adapter->mListView, 29900, WebdataAdapter::kPageRows);
    for (auto _ : state) {
        state.PauseTiming();
        board.grid.SetTopRow(0);
        state.ResumeTiming();
        board.grid.SetTopRow(30000);
        board.paint();
    }
}
BENCHMARK(BM_JumpToRow30000AndPaint)->Unit(benchmark::kMillisecond);

void BM_JumpToRow30000(benchmark::State& state) {
    Board board;
    for (auto _ : state) {
        board.grid.SetTopRow(30000);
        board.grid.SetTopRow(0);
    }
}
BENCHMARK(BM_JumpToRow30000)->Unit(benchmark::kMicrosecond);

void BM_LayoutOneRow(benchmark::State& state) {
    QFont font(QStringLiteral(u"宋体"));
    font.setPixelSize(16);
    const FontTextMeasure measure(font);
    GlobalValUtil globals;
    globals.SetKeys(QStringLiteral(u"上海 钢材"));
    CustomText text;
    const postinfo2_tag post = SampleRows::row(2);
    for (auto _ : state) {
        text.Prepare(post, true, 1100, measure, CustomText::Settings{}, 0, 0, 1);
        text.Layout(&globals);
        benchmark::DoNotOptimize(text.RowHeight());
    }
}
BENCHMARK(BM_LayoutOneRow)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ChineseFonts::install();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
