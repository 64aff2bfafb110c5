#pragma once

#include "webapi/postinfo2_tag.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class DrawGrid;
class MessageReceiver;
class QAction;
class QCheckBox;
class QDialog;
class QLabel;
class QPushButton;
class QSplitter;
class SearchBox;
class SearchPanel;
class WebNormalAdapter;
class WebdataAdapter;

// The message board's page: the list bar with its count and paging buttons, the list grid, the
// search panel under it, the views, the start of a search from the search box, live scrolling,
// the feed's result messages and the status bar's note on the service. The window that holds it
// hands it what it needs of the window (attach) and shows it.
//
// UI thread only.
class BoardPage : public QWidget {
    Q_OBJECT
public:
    // What the page reaches of its window.
    struct Links {
        WebdataAdapter* dataAdapter = nullptr;
        WebNormalAdapter* normalAdapter = nullptr;
        MessageReceiver* receiver = nullptr;
        SearchBox* searchBox = nullptr;  // on the toolbar
        QCheckBox* scrollBox = nullptr;  // live scrolling on the toolbar
        QAction* soundAction = nullptr;  // "搜索信息到达时发声", for the settings dialog
        QWidget* statusBar = nullptr;    // gets the note on the service
        std::function<bool()> loggedIn;  // a member is logged in
        std::function<bool()> closing;   // the session has ended: no dialog opens
        // Opens `dialog` modal over the window.
        std::function<void(QDialog* dialog)> runDialog;
        // A chat with the selected message's poster.
        std::function<void()> chatWithPoster;
    };

    explicit BoardPage(QWidget* parent = nullptr);

    // After the adapters exist: the search panel, the feed's results, the grids, the list bar
    // and the status bar's note on the service, in this order.
    void attach(Links links);

    // Makes `code` the current view and loads its first page.
    void SwitchView(qint32 code);
    // "搜索" (mode 0) and "串搜" (mode 1): checks the typed text, then starts the search.
    void SearchFromBar(const QString& typed, int mode);
    // Starts a search without checking the text (the history pop-up, the re-run after a reload).
    void StartSearch(const QString& text, int mode);
    void ScrollListToTop();
    // The settings dialog and the keyword manager, modal, opened from the event loop.
    void openSettings();
    void openKeyManager();
    // A login's first page is on its way: the list grid empties.
    void emptyList();
    // After a login: the counts privileged members see, the list's columns.
    void afterLogin();
    // The service's "initdata", or the chat back after a gap: the current view is read again
    // (a search under way runs again once its first page is back).
    void onRetrieveInitData();

    QLabel* lblDblClick = nullptr;
    QLabel* lblListCount = nullptr;
    QPushButton* btnRefreshAagin = nullptr;
    QPushButton* btnListGoNextPage = nullptr;
    QPushButton* btnListGoEnd = nullptr;
    DrawGrid* dgdListMessage = nullptr;
    SearchPanel* pnlSearchMessage = nullptr;
    QTimer tmScroll;

    // The message under the selection of either grid, a copy owned by the page.
    std::optional<postinfo2_tag> selectedPost;
    bool mSearchAfterReload = false;
    float mSearchUiScale = 0.5f;

signals:
    // A view becomes the current one (its buttons and menu entries follow, the page shows).
    void viewSwitched(int viewCode);

private:
    void buildListBar();
    void makeSearchPanel();
    void receiveFeedResults();
    void connectGrids();
    void connectListBar();
    void addServiceStateNote();
    void fitColumnsOnResize();
    void onListDataChanged(qint64 lParam);
    // Shows or clears the status bar's note that the service does not answer.
    void ShowServiceState();
    void dgdListMessageSelectCell(int col, int row);
    void dgdListMessageTopLeftChanged();
    void selectPost(const postinfo2_tag& post);
    void OnGridDoubleClick(int col);
    void ShowMessageDetail();
    void ChangeOwnMessageStatus(int action);
    void ShowVerifiedNotice();
    void SelectTopRow(DrawGrid& grid);
    void FitListColumns(DrawGrid& grid);
    void FitSearchColumns(DrawGrid& grid);
    void UpdateListTopState();
    void RestartScrollTimer();
    void LayoutSearchPanel();
    void StoreSearchRatio();
    void btnMaxSearchClick();
    void setSearchPanelHeight(int height);

    QWidget* pnlListMessageBar = nullptr;
    QWidget* pnlMessageBarLeft = nullptr;
    QWidget* pnlListButtons = nullptr;
    QPushButton* btnRefresh = nullptr;
    QPushButton* btnListGoBegin = nullptr;
    QPushButton* btnListGoPrePage = nullptr;
    QSplitter* splTopBottom = nullptr;
    QLabel* lblServiceState = nullptr;  // in the status bar: the service does not answer
    int mListSelRow = 0;
    bool mReloadAfterInit = false;
    QString mLastKeyword;
    bool mFirstLayout = true;
    bool mSearchMaximized = false;

    Links mLinks;
    WebdataAdapter* mDataAdapter = nullptr;
    WebNormalAdapter* mNormalAdapter = nullptr;
};
