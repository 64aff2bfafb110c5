/*
 * Hosts the message board page: a bar with the list count, an auto-refresh notice and paging
 * buttons, above a vertical splitter holding the message grid and, under it, the search panel. The
 * constructor builds only the bar and list grid; attach must be called next, since it creates the
 * search panel and wires the feed messages, grid signals, status label and resize hooks the other
 * methods use. Rows arrive as posted feed messages that update row counts and redraw, while the
 * grid's top row is posted back to the feed thread. Shared state sits in GlobalValUtil: the
 * current view, selected post, search mode and auto-scroll flag.
 */
#include "gui/board/BoardPage.h"

#include "core/Constants.h"
#include "core/GlobalValUtil.h"
#include "core/Log.h"
#include "core/Messages.h"
#include "core/MiscUtil.h"
#include "feed/WebdataAdapter.h"
#include "gui/DialogHooks.h"
#include "gui/InfoBox.h"
#include "gui/board/BoardViews.h"
#include "gui/board/GridStyle.h"
#include "gui/board/RowIcons.h"
#include "gui/board/SearchBox.h"
#include "gui/board/SearchPanel.h"
#include "gui/board/SearchRules.h"
#include "gui/board/TColor.h"
#include "gui/board/TDrawProxy.h"
#include "gui/board/TfrmConfig.h"
#include "gui/board/TfrmSearchKeyManage.h"
#include "gui/widgets/DrawGrid.h"
#include "gui/widgets/MessageReceiver.h"
#include "platform/FreeHeap.h"
#include "platform/ThreadMessageQueue.h"
#include "webapi/WebNormalAdapter.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

constexpr int kBarHeight = 28;
constexpr int kSplitterHeight = 3;
constexpr int kBarLeftColor = 9126922;  // 0x8B450A, a dark blue

// Runs a function for the events of one object (resizes of the message panel and the grids)
// without a class of its own for each.
class EventHook : public QObject {
public:
    // Parented to the watched object, so the hook is deleted along with it.
    EventHook(QObject* watched, std::function<bool(QEvent*)> handler)
        : QObject(watched), mHandler(std::move(handler)) {
        watched->installEventFilter(this);
    }

protected:
    // The handler's result decides whether the event is stopped; every handler in this file
    // returns false, so normal processing continues.
    bool eventFilter(QObject*, QEvent* event) override { return mHandler(event); }

private:
    std::function<bool(QEvent*)> mHandler;
};

// Dereferences the instance unconditionally, so GlobalValUtil must exist before any page code
// runs.
GlobalValUtil& globals() {
    return *GlobalValUtil::instance();
}

QPushButton* smallButton(const QString& caption, const QString& hint, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setToolTip(hint);
    button->setFocusPolicy(Qt::NoFocus);
    // 4 pixels shorter than the bar, so the buttons fit inside it (28 - 4 = 24).
    button->setFixedSize(20, kBarHeight - 4);
    return button;
}

void setBackground(QWidget* widget, const QColor& colour) {
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
}

void postTopRow(uint message, int topRow) {
    // The view code is sent less one, the same zero-based type RequestUserData is given, so view 1
    // posts 0; the top row goes in the second parameter.
    ThreadMessageQueue::postTo(globals().mMsgThreadId.load(), message,
                               quintptr(globals().mCurType.load() - 1), topRow);
}

}  // namespace

BoardPage::BoardPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pnlMessagePage"));
    buildListBar();
    // Repeating; RestartScrollTimer sets its interval each time it starts it.
    tmScroll.setSingleShot(false);
}

void BoardPage::buildListBar() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    pnlListMessageBar = new QWidget(this);
    pnlListMessageBar->setObjectName(QStringLiteral("pnlListMessageBar"));
    pnlListMessageBar->setFixedHeight(kBarHeight);
    setBackground(pnlListMessageBar, pnlListMessageBar->palette().color(QPalette::Highlight));
    pnlMessageBarLeft = new QWidget(pnlListMessageBar);
    setBackground(pnlMessageBarLeft, TColor::toQColor(kBarLeftColor));
    lblDblClick = new QLabel(BoardViews::DblClickText(BoardViews::ViewAll), pnlMessageBarLeft);
    lblDblClick->setObjectName(QStringLiteral("lblDblClick"));
    lblListCount = new QLabel(pnlMessageBarLeft);
    lblListCount->setObjectName(QStringLiteral("lblListCount"));
    for (QLabel* label : {lblDblClick, lblListCount}) {
        label->setTextFormat(Qt::PlainText);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Qt::white);
        label->setPalette(palette);
    }
    QFont bold = lblDblClick->font();
    bold.setBold(true);
    lblDblClick->setFont(bold);
    // Shown by afterLogin only for privileged roles.
    lblListCount->hide();
    btnRefreshAagin = new QPushButton(QStringLiteral("点击自动刷新"), pnlMessageBarLeft);
    btnRefreshAagin->setObjectName(QStringLiteral("btnRefreshAagin"));
    btnRefreshAagin->setFocusPolicy(Qt::NoFocus);
    btnRefreshAagin->setFixedHeight(kBarHeight - 4);
    // Shown by UpdateListTopState only while the list is scrolled away from its top row.
    btnRefreshAagin->hide();
    auto* left = new QHBoxLayout(pnlMessageBarLeft);
    left->setContentsMargins(6, 0, 6, 0);
    left->addWidget(lblListCount);
    left->addStretch(1);
    left->addWidget(lblDblClick);
    left->addStretch(1);
    left->addWidget(btnRefreshAagin);

    pnlListButtons = new QWidget(pnlListMessageBar);
    pnlListButtons->setObjectName(QStringLiteral("pnlListButtons"));
    setBackground(pnlListButtons, pnlListButtons->palette().color(QPalette::Button));
    btnRefresh = smallButton(QStringLiteral("↻"), QStringLiteral("刷新提示"), pnlListButtons);
    btnListGoBegin = smallButton(QStringLiteral("«"), QStringLiteral("首页"), pnlListButtons);
    btnListGoPrePage = smallButton(QStringLiteral("‹"), QStringLiteral("上页"), pnlListButtons);
    btnListGoNextPage = smallButton(QStringLiteral("›"), QStringLiteral("下页"), pnlListButtons);
    btnListGoEnd = smallButton(QStringLiteral("»"), QStringLiteral("末页"), pnlListButtons);
    auto* buttons = new QHBoxLayout(pnlListButtons);
    buttons->setContentsMargins(2, 0, 2, 0);
    buttons->setSpacing(1);
    for (QPushButton* b :
         {btnRefresh, btnListGoBegin, btnListGoPrePage, btnListGoNextPage, btnListGoEnd})
        buttons->addWidget(b);
    auto* bar = new QHBoxLayout(pnlListMessageBar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);
    bar->addWidget(pnlMessageBarLeft, 1);
    bar->addWidget(pnlListButtons);
    column->addWidget(pnlListMessageBar);

    splTopBottom = new QSplitter(Qt::Vertical, this);
    splTopBottom->setObjectName(QStringLiteral("splTopBottom"));
    splTopBottom->setHandleWidth(kSplitterHeight);
    splTopBottom->setChildrenCollapsible(false);
    dgdListMessage = new DrawGrid(splTopBottom);
    dgdListMessage->setObjectName(QStringLiteral("dgdListMessage"));
    dgdListMessage->SetRowHeight(0, -1);  // hidden until a member is logged in
    // The splitter goes by a set minimum only when it is above 0; the scroll area's own hint
    // would keep the list taller than the one row a maximized search panel leaves it.
    dgdListMessage->setMinimumHeight(1);
    splTopBottom->addWidget(dgdListMessage);
    column->addWidget(splTopBottom, 1);
}

void BoardPage::attach(Links links) {
    // The search panel is made first: the feed handlers, grid connections and resize hooks that
    // follow all reach into it.
    mLinks = std::move(links);
    mDataAdapter = mLinks.dataAdapter;
    mNormalAdapter = mLinks.normalAdapter;
    makeSearchPanel();
    receiveFeedResults();
    connectGrids();
    connectListBar();
    addServiceStateNote();
    fitColumnsOnResize();
}

void BoardPage::makeSearchPanel() {
    pnlSearchMessage = new SearchPanel(*mDataAdapter, nullptr, splTopBottom);
    splTopBottom->addWidget(pnlSearchMessage);
    // Extra height goes to the list grid; the search panel keeps the size setSearchPanelHeight
    // gives it.
    splTopBottom->setStretchFactor(0, 1);
    splTopBottom->setStretchFactor(1, 0);
    pnlSearchMessage->setHistoryBox(mLinks.searchBox);
    // Hidden until StartSearch shows it.
    pnlSearchMessage->hide();
    pnlSearchMessage->lblSearchCount->hide();
    if (MiscUtil* util = MiscUtil::instance())
        GridStyle::Apply(*pnlSearchMessage->dgdSearchMessage, util->uiConfig);
    TDrawProxy::instance()->Init(dgdListMessage, pnlSearchMessage->dgdSearchMessage, mDataAdapter,
                                 RowIcons::make());
}

void BoardPage::receiveFeedResults() {
    mLinks.receiver->on(MSG_LIST_DATA_CHANGED, [this](const MessageEvent& m) {
        // An lParam of 3 reports the service's state rather than rows; every other value is a
        // change to the list.
        if (m.lParam == 3)
            ShowServiceState();
        else
            onListDataChanged(m.lParam);
    });
    mLinks.receiver->on(MSG_SEARCH_DATA_CHANGED, [this](const MessageEvent& m) {
        pnlSearchMessage->OnSearchDataChanged(m.lParam, m.wParam);
        // Columns are refitted only while a search is on and never for an lParam of 1.
        if (m.lParam != 1 && globals().mIsSearching.load())
            FitListColumns(*pnlSearchMessage->dgdSearchMessage);
    });
    mLinks.receiver->on(MSG_PUSH_RETRIEVE_INIT_DATA,
                        [this](const MessageEvent&) { onRetrieveInitData(); });
}

void BoardPage::connectGrids() {
    connect(dgdListMessage, &DrawGrid::selectCell, this, &BoardPage::dgdListMessageSelectCell);
    connect(dgdListMessage, &DrawGrid::topLeftChanged, this,
            &BoardPage::dgdListMessageTopLeftChanged);
    connect(dgdListMessage, &DrawGrid::cellDoubleClicked, this, [this](int col, int) {
        // A double click on an empty list does nothing.
        if (mDataAdapter->mCount.load() > 0)
            OnGridDoubleClick(col);
    });
    connect(pnlSearchMessage, &SearchPanel::rowSelected, this, &BoardPage::selectPost);
    connect(pnlSearchMessage, &SearchPanel::cellDoubleClicked, this, &BoardPage::OnGridDoubleClick);
    connect(pnlSearchMessage, &SearchPanel::searchRequested, this, &BoardPage::StartSearch);
    connect(pnlSearchMessage, &SearchPanel::maximizeClicked, this, &BoardPage::btnMaxSearchClick);
    connect(splTopBottom, &QSplitter::splitterMoved, this, &BoardPage::StoreSearchRatio);
}

void BoardPage::connectListBar() {
    // Connects a paging button to one fixed scroll command of the list grid.
    const auto scroll = [this](QPushButton* button, DrawGrid::ScrollCommand command) {
        connect(button, &QPushButton::clicked, this,
                [this, command] { dgdListMessage->Scroll(command); });
    };
    scroll(btnListGoBegin, DrawGrid::ScrollTop);
    scroll(btnListGoPrePage, DrawGrid::ScrollPageUp);
    scroll(btnListGoNextPage, DrawGrid::ScrollPageDown);
    scroll(btnListGoEnd, DrawGrid::ScrollBottom);
    connect(btnRefresh, &QPushButton::clicked, this, [this] {
        // Back to the top row first, then the first page of the current view is asked for again.
        dgdListMessage->SetTopRow(0);
        mDataAdapter->RequestUserData(0, globals().mCurType.load() - 1, true, false);
    });
    connect(btnRefreshAagin, &QPushButton::clicked, this, &BoardPage::ScrollListToTop);
    connect(&tmScroll, &QTimer::timeout, this, [this] {
        // The timer keeps firing, but the list only jumps to the top while auto-scroll is on.
        if (globals().mAutoScroll.load())
            ScrollListToTop();
    });
    // The check box's handler runs for changes from code too. Back on, the feed learns where
    // the list is now, which it did not follow while off: new rows must not come in on top of a
    // list the member has scrolled away from.
    connect(mLinks.scrollBox, &QCheckBox::toggled, this, [this](bool on) {
        if (!on)
            return;
        UpdateListTopState();
        RestartScrollTimer();
    });
}

void BoardPage::addServiceStateNote() {
    // Whether the service answers, in a label of its own at the status bar's right end.
    lblServiceState = new QLabel(mLinks.statusBar);
    lblServiceState->setObjectName(QStringLiteral("lblServiceState"));
    lblServiceState->setTextFormat(Qt::PlainText);
    lblServiceState->setStyleSheet(QStringLiteral("color: red;"));
    // Hidden until ShowServiceState finds the service silent.
    lblServiceState->hide();
    mLinks.statusBar->layout()->addWidget(lblServiceState);
}

void BoardPage::fitColumnsOnResize() {
    // A resize of the page refits both grids and re-sizes the splitter; a resize of one grid
    // refits only that grid.
    new EventHook(this, [this](QEvent* event) {
        if (event->type() == QEvent::Resize) {
            FitListColumns(*dgdListMessage);
            FitSearchColumns(*pnlSearchMessage->dgdSearchMessage);
            LayoutSearchPanel();
        }
        return false;
    });
    for (QWidget* grid : {static_cast<QWidget*>(dgdListMessage),
                          static_cast<QWidget*>(pnlSearchMessage->dgdSearchMessage)}) {
        new EventHook(grid, [this, grid](QEvent* event) {
            if (event->type() == QEvent::Resize) {
                if (grid == dgdListMessage)
                    FitListColumns(*dgdListMessage);
                else
                    FitSearchColumns(*pnlSearchMessage->dgdSearchMessage);
            }
            return false;
        });
    }
}

void BoardPage::emptyList() {
    dgdListMessage->SetRowCount(0);
    // Zero rows, then a repaint so the old rows are not left on screen.
    dgdListMessage->viewport()->update();
}

void BoardPage::afterLogin() {
    // The list and search counts are visible only for privileged roles.
    const bool privileged = GlobalValUtil::IsPrivilegedRole(globals().CurrentRole());
    lblListCount->setVisible(privileged);
    pnlSearchMessage->lblSearchCount->setVisible(privileged);
    // Once the links report a login, this also gives the hidden header row its default height.
    FitListColumns(*dgdListMessage);
}

void BoardPage::SwitchView(qint32 code) {
    emit viewSwitched(code);
    lblDblClick->setText(BoardViews::DblClickText(code));
    // After the init data is fetched again, an open search panel is remembered so that
    // onListDataChanged reruns the last search once the reloaded list is back at its top row.
    if (mReloadAfterInit) {
        mReloadAfterInit = false;
        if (!pnlSearchMessage->isHidden())
            mSearchAfterReload = true;
    }
    // Stored before the request, which reads the same view code.
    globals().mCurType = code;
    dgdListMessage->SetTopRow(0);
    mDataAdapter->RequestUserData(0, code - 1, true, false);
    // The grid is emptied after the request; rows come back with onListDataChanged.
    dgdListMessage->SetRowCount(0);
    // A placeholder until the first count arrives.
    lblListCount->setText(QStringLiteral("#"));
    dgdListMessage->SetRowHeight(0, DrawGrid::kDefaultRowHeight);
    // The painter draws nothing until the view's first page arrives.
    mDataAdapter->mListView.Clear();
    if (!pnlSearchMessage->isHidden())
        pnlSearchMessage->HideSearchPanel();
}

void BoardPage::ShowServiceState() {
    const ServiceWatch::State state = mDataAdapter->ServiceState();
    // The text is set only while the service is silent; while it answers the label is cleared and
    // hidden.
    lblServiceState->setText(state.answering ? QString()
                                             : BoardViews::ServiceSilentText(state.silentSince));
    lblServiceState->setVisible(!state.answering);
}

void BoardPage::onRetrieveInitData() {
    // Lets SwitchView know this reload follows init data, so it can carry an open search across.
    mReloadAfterInit = true;
    SwitchView(globals().mCurType.load());
}

void BoardPage::onListDataChanged(qint64 lParam) {
    DrawGrid& grid = *dgdListMessage;
    const qint32 total = mDataAdapter->mCount.load();
    // True whenever the grid goes from empty to filled, which happens again after each SwitchView
    // empties it.
    if (grid.RowCount() == 0 && total > 0) {
        writeLog(LogLevel::Info, Const::kLogUi,
                 "list shows its first page: " + QByteArray::number(total) + " messages");
        // Start-up and the login are over by now; what they freed goes back to the system.
        FreeHeap::release();
    }
    // An lParam of 2 means new messages came in on top of the list.
    if (lParam == 2) {
        // Only now do the new rows become the grid's: until here it showed the rows it had, so
        // nothing moved under the member's pointer before this redraw.
        const int added = mDataAdapter->mListView.TakeNewOnTop();
        grid.SetRowCount(total);
        writeLog(LogLevel::Debug, Const::kLogUi,
                 "list grid: " + QByteArray::number(added) + " new message(s) on top, " +
                     QByteArray::number(total) + " in all");
        // The selection stays on its message, which the new rows pushed down.
        if (selectedPost && grid.Row() >= 0 && added > 0) {
            // The row is looked up by the post's id, starting from the old row moved down by the
            // count added; a selection on row 5 with 3 new rows is looked for from row 8.
            const int row =
                BoardViews::RowOfId(selectedPost->id, mDataAdapter->mListView, grid.Row() + added);
            grid.SetSelection(grid.Col(), row);
            mListSelRow = row;
        }
        lblListCount->setText(BoardViews::CountLabel(total, grid.TopRow()));
        FitListColumns(grid);
        grid.viewport()->update();
        // The feed learns the top row after the new rows are in place.
        postTopRow(MSG_LIST_TOP_ROW_CHANGED, grid.TopRow());
        return;
    }
    // BoardViews decides, from the remembered selected row and the top row, whether the selection
    // moves to the top row.
    if (BoardViews::SelectionNeedsTopRow(mListSelRow, grid.TopRow()))
        SelectTopRow(grid);
    if (grid.RowCount() != total)
        grid.SetRowCount(total);
    lblListCount->setText(BoardViews::CountLabel(total, grid.TopRow()));
    // The deferred search from SwitchView runs only once, with the last keyword and the stored
    // search mode, when the reloaded list sits at row 0.
    if (grid.TopRow() == 0 && mSearchAfterReload) {
        mSearchAfterReload = false;
        StartSearch(mLastKeyword, globals().mSearchMode.load());
    }
    FitListColumns(grid);
    grid.viewport()->update();
    writeLog(LogLevel::Debug, "ClientMain", "UI rev data event");
}

void BoardPage::dgdListMessageSelectCell(int, int row) {
    const std::optional<postinfo2_tag> post =
        BoardViews::RowForSelection(row, mDataAdapter->mListView);
    // When no post is resolved for the row, the selected row and post stay as they were.
    if (!post)
        return;
    mListSelRow = row;
    selectPost(*post);
}

void BoardPage::selectPost(const postinfo2_tag& post) {
    selectedPost = post;
    // Mirrored globally; the profile dialog asks about a member by id only while this is not -1.
    globals().mSelectedPostId = post.id;
}

void BoardPage::dgdListMessageTopLeftChanged() {
    UpdateListTopState();
    const int top = dgdListMessage->TopRow();
    lblListCount->setText(BoardViews::CountLabel(mDataAdapter->mCount.load(), top));
    postTopRow(MSG_LIST_TOP_ROW_CHANGED, top);
}

void BoardPage::UpdateListTopState() {
    GlobalValUtil& state = globals();
    // Off the top row: the refresh-again button appears and the paging buttons' panel turns red;
    // with auto-scroll on, the list is marked away from the top and the timer restarted so it
    // jumps back after the interval.
    if (dgdListMessage->TopRow() != 0) {
        writeLog(LogLevel::Debug, Const::kLogUi, "manual not begin");
        btnRefreshAagin->show();
        setBackground(pnlListButtons, Qt::red);
        if (state.mAutoScroll.load()) {
            state.mListAtTop = false;
            RestartScrollTimer();
        }
        return;
    }
    // At the top row the notice goes, the colour returns and a running auto-scroll timer stops.
    writeLog(LogLevel::Debug, Const::kLogUi, "manual goBegin");
    btnRefreshAagin->hide();
    setBackground(pnlListButtons, palette().color(QPalette::Button));
    if (state.mAutoScroll.load()) {
        state.mListAtTop = true;
        tmScroll.stop();
    }
}

void BoardPage::RestartScrollTimer() {
    tmScroll.stop();
    // The interval comes from the member's scroll timeout at each restart, so a changed setting
    // counts from the next restart.
    tmScroll.setInterval(BoardViews::ScrollIntervalMs(globals().mUserInfo.get().scrollTimeout));
    tmScroll.start();
}

void BoardPage::ScrollListToTop() {
    dgdListMessage->Scroll(DrawGrid::ScrollTop);
}

void BoardPage::SelectTopRow(DrawGrid& grid) {
    // Selects column 1 of the row now on top.
    grid.SetSelection(1, grid.TopRow());
}

void BoardPage::FitListColumns(DrawGrid& grid) {
    // The header row stays at height -1 until the links report a login; column 1 then takes
    // whatever width the other columns leave.
    if (grid.RowHeight(0) == -1 && mLinks.loggedIn())
        grid.SetRowHeight(0, grid.DefaultRowHeight());
    grid.FillWidthWithColumn(1);
}

void BoardPage::FitSearchColumns(DrawGrid& grid) {
    grid.FillWidthWithColumn(1, 16);
}

void BoardPage::OnGridDoubleClick(int col) {
    // Every action below reads the selected post, so nothing happens without one; the action
    // depends on the clicked column and the current view.
    if (!selectedPost)
        return;
    switch (BoardViews::ActionFor(col, globals().mCurType.load())) {
        case BoardViews::CellAction::ShowDetail:
            ShowMessageDetail();
            break;
        case BoardViews::CellAction::Deal:
            // Action 1 for a deal and 2 for a delete are passed as they are to UpdateData.
            ChangeOwnMessageStatus(1);
            break;
        case BoardViews::CellAction::Delete:
            ChangeOwnMessageStatus(2);
            break;
        case BoardViews::CellAction::ChatWithPoster:
            mLinks.chatWithPoster();
            break;
        case BoardViews::CellAction::VerifiedNotice:
            ShowVerifiedNotice();
            break;
        case BoardViews::CellAction::None:
            break;
    }
}

void BoardPage::ShowMessageDetail() {
    // The text goes into the globals before the dialog opens, since the hook receives only the
    // window.
    globals().mChatPostText = selectedPost->showContent;
    // Opened from the event loop, not inside the grid's mouse handler.
    QTimer::singleShot(0, this, [this] {
        if (const auto& hook = DialogHooks::instance().messageDetail)
            hook(window());
    });
}

void BoardPage::ChangeOwnMessageStatus(int action) {
    // A post whose status is above 0 is not changed; the member only gets a notice.
    if (selectedPost->status > 0) {
        InfoBox::info(BoardViews::StatusLockedText());
        return;
    }
    if (!InfoBox::confirm(BoardViews::ConfirmStatusText(action)))
        return;
    // The same update type is passed for both type arguments.
    const qint32 type = BoardViews::UpdateTypeFor(globals().mCurType.load());
    mNormalAdapter->UpdateData(selectedPost->id, action, type, type);
}

void BoardPage::ShowVerifiedNotice() {
    InfoBox::info(BoardViews::VerifiedNoticeText(selectedPost->isauth));
}

void BoardPage::SearchFromBar(const QString& typed, int mode) {
    QString text;
    // On success Validate writes the text to search with into text; for an empty entry the typed
    // text is also cleared from the search box.
    const SearchRules::Check check = SearchRules::Validate(typed, globals(), text);
    if (check != SearchRules::Check::Ok) {
        InfoBox::info(SearchRules::MessageFor(check));
        if (check == SearchRules::Check::Empty)
            mLinks.searchBox->clearTyped();
        return;
    }
    StartSearch(text, mode);
}

void BoardPage::StartSearch(const QString& text, int mode) {
    GlobalValUtil& state = globals();
    // Hidden and shown again so the panel starts over for the new search.
    pnlSearchMessage->HideSearchPanel();
    pnlSearchMessage->ShowSearchPanel();
    state.mSearchApi = GlobalValUtil::kSearchApiFastSearch;
    mLastKeyword = text;
    DrawGrid& searchGrid = *pnlSearchMessage->dgdSearchMessage;
    // The search grid's column 1 matches the list grid's width.
    searchGrid.SetColWidth(1, dgdListMessage->ColWidth(1));
    state.mSearchMode = mode;
    state.BuildKeysParam();
    mLinks.searchBox->addToHistory(mLastKeyword);
    const qint32 view = state.mCurType.load();
    pnlSearchMessage->ShowSearchLabels(view, mode, mLastKeyword);
    state.mWay = SearchRules::WayFor(mode);
    state.ClearSearchUserIds();
    // The same request as a view switch, but with the final flag set.
    mDataAdapter->RequestUserData(0, view - 1, true, true);
    // Set after the request; LayoutSearchPanel below sizes the panel only while this is true.
    state.mIsSearching = true;
    writeLog(LogLevel::Info, Const::kLogUi, "search started, mode " + QByteArray::number(mode));
    LayoutSearchPanel();
}

void BoardPage::setSearchPanelHeight(int height) {
    // The height the two panes share, with the handle left out.
    const int total = splTopBottom->height() - splTopBottom->handleWidth();
    // The panel is kept at least SearchPanel::kBarHeight tall and no taller than that total; with
    // a total of 400, asking for 500 gives 400 and leaves the list 0.
    height = std::clamp(height, SearchPanel::kBarHeight, std::max(SearchPanel::kBarHeight, total));
    splTopBottom->setSizes({std::max(0, total - height), height});
}

void BoardPage::LayoutSearchPanel() {
    const int message = height();
    // The very first layout splits the page in half once, whether or not a search is on.
    if (mFirstLayout) {
        setSearchPanelHeight(SearchRules::HalfHeight(message, kSplitterHeight));
        mFirstLayout = false;
    }
    if (!globals().mIsSearching.load())
        return;
    // During a search the panel's height comes from the page height, bar, row height and the
    // stored ratio.
    setSearchPanelHeight(
        SearchRules::PanelHeight(message, pnlListMessageBar->height(), kSplitterHeight,
                                 dgdListMessage->DefaultRowHeight(), mSearchUiScale));
}

void BoardPage::btnMaxSearchClick() {
    const int message = height();
    const int rowHeight = dgdListMessage->DefaultRowHeight();
    if (!mSearchMaximized) {
        pnlSearchMessage->setMaximizedLook(true);
        const int height = SearchRules::MaximizedHeight(dgdListMessage->height(),
                                                        pnlSearchMessage->height(), rowHeight);
        // The list keeps one default row plus 5 pixels; the rest goes to the search panel.
        splTopBottom->setSizes({rowHeight + 5, height});
        mSearchMaximized = true;
    } else {
        pnlSearchMessage->setMaximizedLook(false);
        setSearchPanelHeight(SearchRules::HalfHeight(message, kSplitterHeight));
        mSearchMaximized = false;
    }
    // The ratio is stored after each toggle, so later layouts keep the chosen size.
    StoreSearchRatio();
    writeLog(LogLevel::Debug, Const::kLogUi,
             "mSearchUiScale=" + QByteArray::number(double(mSearchUiScale)));
}

void BoardPage::StoreSearchRatio() {
    const QList<int> sizes = splTopBottom->sizes();
    // Falls back to the panel's own height when the splitter has fewer than two panes.
    const int panel = sizes.size() > 1 ? sizes.at(1) : pnlSearchMessage->height();
    mSearchUiScale = SearchRules::Ratio(panel, height());
}

void BoardPage::openSettings() {
    // Opened from the event loop, and not at all without MiscUtil or while the links report
    // closing.
    QTimer::singleShot(0, this, [this] {
        MiscUtil* util = MiscUtil::instance();
        if (!util || mLinks.closing())
            return;
        mLinks.runDialog(new TfrmConfig(*util, dgdListMessage, pnlSearchMessage->dgdSearchMessage,
                                        mLinks.soundAction, nullptr, window()));
    });
}

void BoardPage::openKeyManager() {
    // Skipped when the links report closing by the time the event loop runs it.
    QTimer::singleShot(0, this, [this] {
        if (mLinks.closing())
            return;
        mLinks.runDialog(new TfrmSearchKeyManage(mLinks.searchBox, window()));
    });
}
