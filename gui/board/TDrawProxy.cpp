/*
 * Routes every cell paint of the list and search grids to one object. Init installs a painter
 * closure on each grid that calls DrawCell with the grid's flag. DrawCell checks the row with
 * CheckRow, copies it from the view and paints the selection, then an icon or the text. The text
 * column goes through DrawText, which looks the row's layout up in that grid's LayoutStore and
 * asks CustomText to prepare and lay it out only on a miss. The measure, the two stores and the
 * layout counter are shared by all calls, so painting must stay on one thread.
 */
#include "gui/board/TDrawProxy.h"

#include "core/GlobalValUtil.h"
#include "core/Log.h"
#include "core/MiscUtil.h"
#include "feed/WebdataAdapter.h"
#include "gui/board/TColor.h"

#include <QPainter>

namespace {

const QByteArray kTag = QByteArrayLiteral("LOG_UI");

}  // namespace

// A null argument falls back to the process-wide objects, so the shared instance needs no
// arguments while tests can pass their own.
TDrawProxy::TDrawProxy(GlobalValUtil* globals, LocalDataStore* settings)
    : mGlobals(globals ? globals : GlobalValUtil::instance()),
      mSettings(settings ? settings : MiscUtil::instance()) {}

TDrawProxy* TDrawProxy::instance() {
    // Made on the first call and never deleted, so the painter closures that capture this pointer
    // stay valid to the end of the process.
    static TDrawProxy* proxy = new TDrawProxy();
    return proxy;
}

void TDrawProxy::Init(DrawGrid* listGrid, DrawGrid* searchGrid, WebdataAdapter* adapter,
                      const QList<QPixmap>& imageList) {
    mListGrid = listGrid;
    mSearchGrid = searchGrid;
    mAdapt = adapter;
    mImageList = imageList;
    // The closures capture this; each grid calls back into DrawCell with false for the list grid
    // and true for the search grid, and that flag picks the view, the count and the layout store.
    if (listGrid) {
        listGrid->setCellPainter(
            [this](QPainter& painter, int col, int row, const QRect& rect,
                   DrawGrid::DrawState state) { DrawCell(painter, col, row, rect, state, false); });
    }
    if (searchGrid) {
        searchGrid->setCellPainter(
            [this](QPainter& painter, int col, int row, const QRect& rect,
                   DrawGrid::DrawState state) { DrawCell(painter, col, row, rect, state, true); });
    }
}

bool TDrawProxy::CheckRow(int row, const BufQueue& view, qint32 total) {
    const BufQueue::Window window = view.window();
    if (window.realCount == 0) {
        writeLog(LogLevel::Trace, kTag, "buf->realCount == 0");
        return false;
    }
    if (total == 0 || view.rowCount() == 0) {
        writeLog(LogLevel::Warn, kTag, "show_size == 0 || buf->plist->Count == 0");
        return false;
    }
    if (row < 0 || row >= total) {
        writeLog(LogLevel::Warn, kTag, "index < 0 || index >= show_size");
        return false;
    }
    // The grid's rows: new rows on top count once the window has taken them in.
    const qint64 offset = qint64(row) + window.newOnTop - window.topRow;
    if (offset < 0 || offset >= view.rowCount() || window.topRow == -1) {
        writeLog(LogLevel::Debug, kTag,
                 QStringLiteral("(index-buf->TopRow)<0 || (index-buf->TopRow) >= "
                                "buf->plist->Count|| buf->TopRow==-1 index=%1,buf->toprow=%2,"
                                "buf->plist->Count=%3")
                     .arg(row)
                     .arg(window.topRow)
                     .arg(view.rowCount()));
        return false;
    }
    return true;
}

void TDrawProxy::DrawCell(QPainter& painter, int col, int row, const QRect& rect,
                          DrawGrid::DrawState state, bool isSearch) {
    // QPointer::data() gives null once a grid is destroyed, so a late paint returns here without
    // drawing.
    DrawGrid* grid = isSearch ? mSearchGrid.data() : mListGrid.data();
    if (!mAdapt || !grid)
        return;
    const BufQueue& view = isSearch ? mAdapt->mSearchView : mAdapt->mListView;
    const qint32 total = isSearch ? mAdapt->mSearchCount.load() : mAdapt->mCount.load();
    if (!CheckRow(row, view, total))
        return;
    const std::optional<postinfo2_tag> post = view.GetShownRow(row);
    if (!post)
        return;

    // A selected cell keeps the grid's own colour; without the focus it carries a focus frame.
    if (state.selected) {
        painter.fillRect(rect, grid->Color());
        if (!state.focused) {
            painter.save();
            painter.setPen(QPen(grid->FontColor(), 1, Qt::DotLine));
            // Shrunk by one pixel on the right and bottom so the 1-pixel frame lies inside the
            // cell.
            painter.drawRect(rect.adjusted(0, 0, -1, -1));
            painter.restore();
        }
    }
    switch (col) {
        case 0:
            DrawIcon(painter, rect, post->typeIcon, grid->Color());
            break;
        case 1:
            DrawText(painter, *grid, row, rect, *post, isSearch);
            break;
        case 2:
            DrawIcon(painter, rect, post->sourceIcon, grid->Color());
            break;
        case 3:
            DrawIcon(painter, rect, post->authIcon, grid->Color());
            break;
        default:
            break;
    }
}

void TDrawProxy::DrawIcon(QPainter& painter, const QRect& rect, int index,
                          const QColor& brush) const {
    painter.fillRect(rect, brush);
    // The background is filled first, so an icon index outside the image list leaves a plain cell
    // in the grid's colour.
    if (index < 0 || index >= mImageList.size())
        return;
    const QPixmap& icon = mImageList.at(index);
    // Centred: a 40-pixel-wide cell with a 16-pixel icon draws it 12 pixels from the left.
    painter.drawPixmap(rect.left() + (rect.width() - icon.width()) / 2,
                       rect.top() + (rect.height() - icon.height()) / 2, icon);
}

void TDrawProxy::DrawText(QPainter& painter, DrawGrid& grid, int row, const QRect& rect,
                          const postinfo2_tag& post, bool isSearch) {
    const QFont font = grid.font();
    // The font key is kept beside the measure because it goes into every context string; the
    // measure is rebuilt only when the grid's font differs from the last one.
    if (!mMeasure || mMeasureFont != font) {
        mMeasure.emplace(font);
        mMeasureFont = font;
        mMeasureFontKey = font.key();
    }
    CustomText::Settings settings;
    if (mSettings) {
        settings.padding = mSettings->padding;
        settings.wordSpace = mSettings->wordSpace;
        settings.keyWordColor = mSettings->uiConfig.KeyWordColor;
        settings.phoneColor = mSettings->uiConfig.PhoneColor;
    }
    const qint32 memberUserId = mGlobals ? mGlobals->mUserInfo.get().userid : -1;
    const int baseStyle = FontTextMeasure::stylesOf(font);
    const int baseColor = TColor::fromQColor(grid.FontColor());
    const int width = grid.ColWidth(1);
    // Everything the layout depends on besides the row: the grid and its settings (the keywords
    // only matter in the search grid). Layouts made under other settings are never drawn again
    // (a resize passes through many widths), so the grid's store is emptied when they change.
    const QChar sep(0x1F);
    // The 0x1F separator keeps neighbouring fields apart, so width 12 with padding 3 and width 1
    // with padding 23 give different strings.
    const QString context =
        (isSearch && mGlobals ? mGlobals->KeyList().join(sep) + sep + QStringLiteral("s")
                              : QStringLiteral("l")) +
        sep + QString::number(width) + sep + mMeasureFontKey + sep +
        QString::number(settings.padding) + sep + QString::number(settings.wordSpace) + sep +
        QString::number(settings.keyWordColor) + sep + QString::number(settings.phoneColor) + sep +
        QString::number(baseStyle) + sep + QString::number(baseColor) + sep +
        QString::number(memberUserId);
    LayoutStore& store = mStores[isSearch ? 1 : 0];
    if (store.context != context) {
        store.layouts.clear();
        store.context = context;
    }
    // A change of status, author or shown text makes a new key, so a stale layout is never reused
    // for an edited row.
    const QString key = QString::number(post.id) + sep + QString::number(post.status) + sep +
                        QString::number(post.userid) + sep + post.showContent + sep + post.showDate;
    auto kept = store.layouts.constFind(key);
    if (kept == store.layouts.cend()) {
        mText.Prepare(post, isSearch, width, *mMeasure, settings, baseStyle, baseColor,
                      memberUserId);
        mText.Layout(mGlobals);
        ++mLayoutsMade;
        // Emptied before the insert, so a store never holds more than kMaxLayouts / 2 layouts.
        if (store.layouts.size() >= kMaxLayouts / 2)
            store.layouts.clear();
        kept = store.layouts.insert(
            key, RowLayout{mText.Items(), mText.RowHeight(), settings.wordSpace});
    }
    // Set on every paint, kept layout or new, so the grid follows the text's height under the
    // present width and font.
    grid.SetRowHeight(row, kept->rowHeight);
    CustomText::PaintItems(painter, rect.topLeft(), font, kept->items, kept->wordSpace);
}
