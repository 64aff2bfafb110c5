/*
 * Builds and runs the search panel: a bar of labels and paging buttons above a DrawGrid that draws
 * the adapter's search view. The constructor builds the bar, then the grid, then wires the
 * controls, and leaves the panel hidden until ShowSearchPanel. OnSearchDataChanged handles the
 * feed's notices by resizing the grid, updating the count and failure labels, and posting the top
 * row to the message thread. The grid's selection and scroll signals update mSearchSelRow,
 * mSelectedId and the same count label. The shared flag mGlobals.mIsSearching gates each notice,
 * and HideSearchPanel clears it.
 */
#include "gui/board/SearchPanel.h"

#include "core/GlobalValUtil.h"
#include "core/Log.h"
#include "core/Messages.h"
#include "core/MiscUtil.h"
#include "feed/WebdataAdapter.h"
#include "gui/board/BoardViews.h"
#include "gui/board/SearchRules.h"
#include "gui/board/TColor.h"
#include "gui/board/TfrmReSearch.h"
#include "gui/widgets/ElidingLabel.h"
#include "platform/ThreadMessageQueue.h"
#include "webapi/postinfo2_tag.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

constexpr int kBarLeftColor = 9126922;  // 0x8B450A, a dark blue

// A label of the bar; one that `elides` ends in "…" when the bar is short of room, so the bar's
// texts never run into each other or show a cut character.
QLabel* barLabel(const QString& text, const QColor& colour, bool bold, QWidget* parent,
                 bool elides = false) {
    // Both branches yield a QLabel pointer. buildBarLeft later casts the merge hint back to
    // ElidingLabel, which holds only because that label is made with elides set to true.
    auto* label = elides ? new ElidingLabel(text, parent) : new QLabel(text, parent);
    // Plain text keeps the keywords the member typed from being read as rich-text markup.
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    QFont font = label->font();
    font.setBold(bold);
    label->setFont(font);
    return label;
}

QPushButton* barButton(const QString& caption, const QString& hint, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setToolTip(hint);
    // Without focus, clicking a bar button leaves the keyboard where it was, for example in the
    // search box.
    button->setFocusPolicy(Qt::NoFocus);
    // That is 24 pixels, so each button fits inside the 28-pixel bar.
    button->setFixedHeight(SearchPanel::kBarHeight - 4);
    return button;
}

}  // namespace

SearchPanel::SearchPanel(WebdataAdapter& adapter, LocalDataStore* settings, QWidget* parent)
    : QWidget(parent),
      mAdapter(adapter),
      mGlobals(adapter.Globals()),
      mSettings(settings ? settings : MiscUtil::instance()) {
    // Registering postinfo2_tag with the meta-type system lets it be carried by queued signals and
    // QVariant; rowSelected carries it.
    qRegisterMetaType<postinfo2_tag>();
    setObjectName(QStringLiteral("pnlSearchMessage"));
    // The panel never shrinks below its bar.
    setMinimumHeight(kBarHeight);

    buildMessageBar();
    dgdSearchMessage = new DrawGrid(this);
    dgdSearchMessage->setObjectName(QStringLiteral("dgdSearchMessage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnlSearchMessageBar);
    // Stretch 1 gives the grid all the height that the fixed-height bar leaves.
    layout->addWidget(dgdSearchMessage, 1);

    connectControls();
    // The panel stays hidden until ShowSearchPanel opens it for a search.
    hide();
}

// The bar above the results: what was searched and how many came on the left, paging on the
// right.
void SearchPanel::buildMessageBar() {
    pnlSearchMessageBar = new QWidget(this);
    pnlSearchMessageBar->setObjectName(QStringLiteral("pnlSearchMessageBar"));
    pnlSearchMessageBar->setFixedHeight(kBarHeight);
    pnlSearchMessageBar->setAutoFillBackground(true);
    QPalette barPalette = pnlSearchMessageBar->palette();
    // The bar's background is the palette's highlight colour. The left part paints over it with
    // kBarLeftColor, so the highlight shows only behind the right-hand buttons.
    barPalette.setColor(QPalette::Window, barPalette.color(QPalette::Highlight));
    pnlSearchMessageBar->setPalette(barPalette);

    buildBarLeft();
    buildBarRight();
    auto* bar = new QHBoxLayout(pnlSearchMessageBar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);
    // The left part stretches, and the right part keeps its fixed kRightWidth.
    bar->addWidget(pnlSearchBarLeft, 1);
    bar->addWidget(pnlSearchBarRight);
}

void SearchPanel::buildBarLeft() {
    pnlSearchBarLeft = new QWidget(pnlSearchMessageBar);
    pnlSearchBarLeft->setAutoFillBackground(true);
    QPalette leftPalette = pnlSearchBarLeft->palette();
    leftPalette.setColor(QPalette::Window, TColor::toQColor(kBarLeftColor));
    pnlSearchBarLeft->setPalette(leftPalette);
    lbSearchMsg = barLabel(QString(), Qt::white, false, pnlSearchBarLeft, true);
    lblSearchType = barLabel(QString(), Qt::yellow, true, pnlSearchBarLeft, true);
    lblSearchRight = barLabel(QString(), Qt::white, false, pnlSearchBarLeft, true);
    lblMergeHint = barLabel(QStringLiteral(u"  搜索结果中重复信息已合并为最新一条"), Qt::yellow,
                            true, pnlSearchBarLeft, true);
    lblSearchFailed = barLabel(QString(), Qt::yellow, true, pnlSearchBarLeft, true);
    lblSearchFailed->setObjectName(QStringLiteral("lblSearchFailed"));
    // It stays hidden until OnSearchDataChanged receives a failure notice.
    lblSearchFailed->hide();
    // The count is the only label made without eliding.
    lblSearchCount = barLabel(QString(), Qt::white, false, pnlSearchBarLeft);
    auto* left = new QHBoxLayout(pnlSearchBarLeft);
    left->setContentsMargins(6, 0, 6, 0);
    left->setSpacing(0);
    // The merge hint takes the room the others leave, so it is the first to end in "…"; then the
    // others shorten alike. The count stays whole at the right.
    static_cast<ElidingLabel*>(lblMergeHint)->setGivesWayFirst(true);
    for (QLabel* label : {lbSearchMsg, lblSearchType, lblSearchRight, lblMergeHint})
        left->addWidget(label, label == lblMergeHint ? 1 : 0);
    left->addWidget(lblSearchFailed);
    left->addWidget(lblSearchCount);
}

void SearchPanel::buildBarRight() {
    pnlSearchBarRight = new QWidget(pnlSearchMessageBar);
    // The fixed width holds the seven buttons exactly: 40 for the refresh button, six buttons of
    // 20, five... six 1-pixel gaps and 2-pixel margins on each side, so 40 + 120 + 6 + 4 = 170.
    pnlSearchBarRight->setFixedWidth(kRightWidth);
    btnSearchRefresh =
        barButton(QStringLiteral(u"重搜"), QStringLiteral(u"重新搜索当前条件"), pnlSearchBarRight);
    btnSearchGoBegin = barButton(QStringLiteral(u"«"), QStringLiteral(u"首页"), pnlSearchBarRight);
    btnSearchGoPrePage =
        barButton(QStringLiteral(u"‹"), QStringLiteral(u"上页"), pnlSearchBarRight);
    btnSearchGoNextPage =
        barButton(QStringLiteral(u"›"), QStringLiteral(u"下页"), pnlSearchBarRight);
    btnSearchGoEnd = barButton(QStringLiteral(u"»"), QStringLiteral(u"末页"), pnlSearchBarRight);
    btnMaxSearch = barButton(QString(), QStringLiteral(u"最大化搜索信息"), pnlSearchBarRight);
    // This sets the button's first picture; it needs btnMaxSearch to exist, so the call must come
    // after that button is created.
    setMaximizedLook(false);
    btnHideSearch =
        barButton(QStringLiteral(u"×"), QStringLiteral(u"关闭搜索列表"), pnlSearchBarRight);
    auto* right = new QHBoxLayout(pnlSearchBarRight);
    right->setContentsMargins(2, 0, 2, 0);
    right->setSpacing(1);
    btnSearchRefresh->setFixedWidth(40);
    for (QPushButton* button : {btnSearchRefresh, btnSearchGoBegin, btnSearchGoPrePage,
                                btnSearchGoNextPage, btnSearchGoEnd, btnMaxSearch, btnHideSearch}) {
        if (button != btnSearchRefresh)
            button->setFixedWidth(20);
        right->addWidget(button);
    }
}

void SearchPanel::connectControls() {
    connect(btnSearchGoBegin, &QPushButton::clicked, this,
            [this] { dgdSearchMessage->Scroll(DrawGrid::ScrollTop); });
    connect(btnSearchGoPrePage, &QPushButton::clicked, this,
            [this] { dgdSearchMessage->Scroll(DrawGrid::ScrollPageUp); });
    connect(btnSearchGoNextPage, &QPushButton::clicked, this,
            [this] { dgdSearchMessage->Scroll(DrawGrid::ScrollPageDown); });
    connect(btnSearchGoEnd, &QPushButton::clicked, this,
            [this] { dgdSearchMessage->Scroll(DrawGrid::ScrollBottom); });
    connect(btnHideSearch, &QPushButton::clicked, this, &SearchPanel::HideSearchPanel);
    connect(btnMaxSearch, &QPushButton::clicked, this, &SearchPanel::maximizeClicked);
    connect(btnSearchRefresh, &QPushButton::clicked, this, &SearchPanel::btnSearchRefreshClick);
    connect(dgdSearchMessage, &DrawGrid::selectCell, this,
            &SearchPanel::dgdSearchMessageSelectCell);
    connect(dgdSearchMessage, &DrawGrid::topLeftChanged, this,
            &SearchPanel::dgdSearchMessageTopLeftChanged);
    // A double click is passed on only while mSearchCount is above zero, and the row index is
    // dropped.
    connect(dgdSearchMessage, &DrawGrid::cellDoubleClicked, this, [this](int col, int) {
        if (mAdapter.mSearchCount.load() > 0)
            emit cellDoubleClicked(col);
    });
}

void SearchPanel::setHistoryBox(QComboBox* box) {
    // Because it is held as a QPointer, a destroyed box reads as null rather than dangling by the
    // time the pop-up is made.
    mHistory = box;
}

void SearchPanel::setHintSound(std::function<void()> play) {
    mHintSound = std::move(play);
}

void SearchPanel::HideSearchPanel() {
    hide();
    // Hiding leaves the grid with one row, while ShowSearchPanel sets zero;
    // dgdSearchMessageTopLeftChanged ignores a grid of one row or fewer.
    dgdSearchMessage->SetRowCount(1);
    // With the flag cleared, OnSearchDataChanged drops notices that still arrive for this search.
    mGlobals.mIsSearching = false;
    lblSearchCount->setText(QString());
}

void SearchPanel::ShowSearchPanel() {
    // Resets what the previous search left behind: the rows, the selection, the remembered id, the
    // count (now the placeholder "#"), the failure label and the adapter's search view.
    dgdSearchMessage->SetRowCount(0);
    dgdSearchMessage->ClearSelection();
    mSelectedId = -1;
    lblSearchCount->setText(QStringLiteral("#"));
    lblSearchFailed->hide();
    mAdapter.mSearchView.Clear();
    // update() schedules a repaint of the now empty grid.
    dgdSearchMessage->viewport()->update();
    show();
}

void SearchPanel::ShowSearchLabels(qint32 viewCode, qint32 mode, const QString& keyword) {
    lbSearchMsg->setText(SearchRules::ViewLabel(viewCode));
    lblSearchType->setText(SearchRules::ModeLabel(mode));
    lblSearchRight->setText(SearchRules::KeywordLabel(keyword));
}

void SearchPanel::SelectTopRow() {
    dgdSearchMessage->SetSelection(1, dgdSearchMessage->TopRow());
}

void SearchPanel::playHint() {
    // An injected sound replaces the settings check entirely.
    if (mHintSound) {
        mHintSound();
        return;
    }
    // Without an injected sound, the tone plays only when the settings switch is on and a MiscUtil
    // instance exists.
    if (mSettings && mSettings->IsPlaySearchSound && MiscUtil::instance())
        MiscUtil::instance()->PlayHintSound();
}

void SearchPanel::OnSearchDataChanged(qint64 lParam, quintptr wParam) {
    // mIsSearching is read atomically; while it is false, every notice is dropped after a debug
    // log line.
    if (!mGlobals.mIsSearching.load()) {
        writeLog(LogLevel::Debug, "ClientMain", "search windows is disable");
        return;
    }
    // For lParam 3, MiscUtil turns the wParam status into text; without a MiscUtil instance the
    // status is shown as a bare number.
    if (lParam == 3) {
        // The failure has been logged; the panel says it, rather than looking like no match.
        const MiscUtil* util = MiscUtil::instance();
        const QString reason =
            util ? QString::fromUtf8(util->errorText(int(wParam))) : QString::number(wParam);
        lblSearchFailed->setText(QStringLiteral(u"  搜索失败：") + reason);
        lblSearchFailed->show();
        return;
    }
    // The failure is over once the service answers this search again: its next page, its new
    // matches, or a refresh that found nothing new.
    if (lParam == 1 || lParam == 2 || lParam == 4)
        lblSearchFailed->hide();
    // For lParam 4, hiding the failure label is all there is to do.
    if (lParam == 4)
        return;
    DrawGrid& grid = *dgdSearchMessage;
    // The grid is sized from the adapter's count, not from the rows it already has.
    const qint32 total = mAdapter.mSearchCount.load();
    if (lParam == 1) {
        // The keyboard stays where the member is: typing on in the search box refines the search.
        grid.SetRowCount(total);
        // Selects the first visible row once the grid holds the full count.
        SelectTopRow();
        lblSearchCount->setText(QStringLiteral(u"共 ") + QString::number(total) +
                                QStringLiteral(u" 条信息"));
        writeLog(LogLevel::Info, "LOG_UI", "search answered: " + QByteArray::number(total));
        playHint();
        return;
    }
    if (lParam == 2) {
        // The new matches become the grid's rows only now (see the list grid's handler).
        const int added = mAdapter.mSearchView.TakeNewOnTop();
        grid.SetRowCount(total);
        // The selection stays on its message, which the new rows pushed down.
        if (mSelectedId != -1 && grid.Row() >= 0 && added > 0) {
            // The shifted row is the old row plus added, for example row 4 with 3 new rows gives
            // 7. The result becomes both the grid selection and mSearchSelRow.
            const int row =
                BoardViews::RowOfId(mSelectedId, mAdapter.mSearchView, grid.Row() + added);
            grid.SetSelection(grid.Col(), row);
            mSearchSelRow = row;
        }
        // Unlike the lParam 1 branch, this count label comes from the grid's own row count and top
        // row.
        lblSearchCount->setText(BoardViews::CountLabel(grid.RowCount(), grid.TopRow()));
        grid.viewport()->update();
        // The first value posted is mCurType minus one and the second is the grid's top row, the
        // same message that dgdSearchMessageTopLeftChanged posts.
        ThreadMessageQueue::postTo(mGlobals.mMsgThreadId.load(), MSG_SEARCH_TOP_ROW_CHANGED,
                                   quintptr(mGlobals.mCurType.load() - 1), grid.TopRow());
        playHint();
        return;
    }
    // Any other lParam moves the selection to the top row only when BoardViews says it must, then
    // redraws with the adapter's count.
    if (BoardViews::SelectionNeedsTopRow(mSearchSelRow, grid.TopRow()))
        SelectTopRow();
    lblSearchCount->setText(BoardViews::CountLabel(total, grid.TopRow()));
    grid.viewport()->update();
    writeLog(LogLevel::Debug, "ClientMain", "UI rev search data event");
}

void SearchPanel::dgdSearchMessageSelectCell(int, int row) {
    const std::optional<postinfo2_tag> post =
        BoardViews::RowForSelection(row, mAdapter.mSearchView);
    // A row with no message in the view leaves mSearchSelRow and mSelectedId unchanged and emits
    // nothing.
    if (!post)
        return;
    mSearchSelRow = row;
    mSelectedId = post->id;
    emit rowSelected(*post);
}

void SearchPanel::dgdSearchMessageTopLeftChanged() {
    DrawGrid& grid = *dgdSearchMessage;
    // For a grid of one row or fewer, such as the hidden panel's single row, nothing is posted and
    // the label is left as it is.
    if (grid.RowCount() <= 1)
        return;
    lblSearchCount->setText(BoardViews::CountLabel(mAdapter.mSearchCount.load(), grid.TopRow()));
    ThreadMessageQueue::postTo(mGlobals.mMsgThreadId.load(), MSG_SEARCH_TOP_ROW_CHANGED,
                               quintptr(mGlobals.mCurType.load() - 1), grid.TopRow());
}

void SearchPanel::btnSearchRefreshClick() {
    // Pressing the refresh button while its pop-up is open only closes the pop-up.
    if (TfrmReSearch* open = TfrmReSearch::find()) {
        open->close();
        return;
    }
    // The pop-up receives the history box, the bar and the globals; its searchPicked is forwarded
    // unchanged as searchRequested.
    auto* popup = new TfrmReSearch(mHistory, pnlSearchMessageBar, &mGlobals);
    connect(popup, &TfrmReSearch::searchPicked, this, &SearchPanel::searchRequested);
    popup->show();
}

void SearchPanel::setMaximizedLook(bool maximized) {
    // The frame's own maximize and restore pictures, so the button reads like a window's.
    btnMaxSearch->setIcon(style()->standardIcon(maximized ? QStyle::SP_TitleBarNormalButton
                                                          : QStyle::SP_TitleBarMaxButton));
}
