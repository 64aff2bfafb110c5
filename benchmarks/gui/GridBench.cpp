// Painting the message grid: a screenful of sample rows, the same page over 1,000 and 100,000
// rows, a jump to row 30,000, scrolling through 100,000 rows page by page (resident memory
// growth), and the layout of one row's text and of 200 new rows. Runs offscreen.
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

#include <unistd.h>
#include <algorithm>
#include <fstream>
#include <memory>

namespace {

constexpr qint32 kTotal = 50000;

// A full-screen list grid over a feed engine whose threads don't run.
struct Board {
    explicit Board(qint32 total = kTotal) {
        adapter = SampleRows::quietAdapter(globals);
        grid.resize(1280, 900);
        QFont font(QStringLiteral(u"宋体"));
        font.setPixelSize(16);
        grid.setFont(font);
        grid.SetColor(TColor::toQColor(settings.uiConfig.BackgroundColor));
        grid.show();  // the viewport takes its size
        grid.FillWidthWithColumn(1);
        proxy.Init(&grid, nullptr, adapter.get(), RowIcons::make());
        adapter->mCount = total;
        grid.SetRowCount(total);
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

// One row painter with the grid's font and two search keywords.
struct RowLayout {
    RowLayout() : measure(font()) { globals.SetKeys(QStringLiteral(u"上海 钢材")); }
    static QFont font() {
        QFont font(QStringLiteral(u"宋体"));
        font.setPixelSize(16);
        return font;
    }
    int layOut(const postinfo2_tag& post) {
        text.Prepare(post, true, 1100, measure, CustomText::Settings{}, 0, 0, 1);
        text.Layout(&globals);
        return text.RowHeight();
    }

    const FontTextMeasure measure;
    GlobalValUtil globals;
    CustomText text;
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

// The visible page over a list of 1,000 and of 100,000 rows: the cost must not depend on the
// total.
void BM_PaintPageOfTotal(benchmark::State& state) {
    Board board(qint32(state.range(0)));
    SampleRows::fillView(board.adapter->mListView, 0, WebdataAdapter::kPageRows);
    board.paint();
    for (auto _ : state)
        board.paint();
    state.counters["rows"] = board.grid.VisibleRowCount();
}
BENCHMARK(BM_PaintPageOfTotal)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

long residentKiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Page by page through 100,000 rows, the view refilled as the feed would whenever the page
// leaves it; reports the growth of resident memory over the whole run.
void BM_ScrollAllPages(benchmark::State& state) {
    constexpr qint32 total = 100000;
    Board board(total);
    long growthKiB = 0;
    int pages = 0;
    for (auto _ : state) {
        board.grid.SetTopRow(0);
        SampleRows::fillView(board.adapter->mListView, 0, WebdataAdapter::kPageRows);
        board.paint();
        const long before = residentKiB();
        qint32 viewTop = 0;
        pages = 0;
        while (board.grid.TopRow() < board.grid.MaxTopRow()) {
            board.grid.Scroll(DrawGrid::ScrollPageDown);
            const qint32 top = board.grid.TopRow();
            if (top + board.grid.VisibleRowCount() + 1 >= viewTop + WebdataAdapter::kPageRows) {
                viewTop = std::min(top, total - WebdataAdapter::kPageRows);
                SampleRows::fillView(board.adapter->mListView, viewTop, WebdataAdapter::kPageRows);
            }
            board.paint();
            ++pages;
        }
        growthKiB = residentKiB() - before;
    }
    state.counters["pages"] = pages;
    state.counters["rss_growth_MiB"] = double(growthKiB) / 1024.0;
}
BENCHMARK(BM_ScrollAllPages)->Iterations(1)->Unit(benchmark::kMillisecond);

// 200 new rows arriving at once: each one's text laid out at the column width.
void BM_Layout200NewRows(benchmark::State& state) {
    RowLayout layout;
    QList<postinfo2_tag> rows;
    for (qint32 i = 0; i < WebdataAdapter::kPageRows; ++i)
        rows.append(SampleRows::row(5000 + i));
    for (auto _ : state) {
        int height = 0;
        for (const postinfo2_tag& post : rows)
            height += layout.layOut(post);
        benchmark::DoNotOptimize(height);
    }
}
BENCHMARK(BM_Layout200NewRows)->Unit(benchmark::kMillisecond);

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
    RowLayout layout;
    const postinfo2_tag post = SampleRows::row(2);
    for (auto _ : state)
        benchmark::DoNotOptimize(layout.layOut(post));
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
