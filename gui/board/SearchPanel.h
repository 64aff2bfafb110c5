#pragma once

#include "gui/widgets/DrawGrid.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class GlobalValUtil;
class LocalDataStore;
class QComboBox;
class QLabel;
class QPushButton;
class WebdataAdapter;
struct postinfo2_tag;

// The search panel under the message list: its bar (where and how the search runs, the keywords,
// the count, "重搜", paging, maximize and close) and the search grid over the feed engine's search
// view. The board's page places it, starts searches and sizes it; the panel keeps its own labels,
// rows, selection and paging, and tells the feed which rows the grid shows.
//
// UI thread only.
class SearchPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBarHeight = 28;
    static constexpr int kRightWidth = 170;

    // `settings` null: the process-wide MiscUtil (search sound).
    SearchPanel(WebdataAdapter& adapter, LocalDataStore* settings = nullptr,
                QWidget* parent = nullptr);

    // The main window's search box, whose entries the "重搜" pop-up lists.
    void setHistoryBox(QComboBox* box);
    // Replaces the hint sound (tests); by default the settings' sound switch and the hint tone.
    void setHintSound(std::function<void()> play);

    // Hides the panel and ends the search (the close button, a view switch, a new search).
    void HideSearchPanel();
    // Shows a new, empty panel.
    void ShowSearchPanel();
    // The maximize button's picture: restore while the panel is maximized.
    void setMaximizedLook(bool maximized);
    void ShowSearchLabels(qint32 viewCode, qint32 mode, const QString& keyword);
    // MSG_SEARCH_DATA_CHANGED with its LPARAM (and, for a failed search, its status in WPARAM).
    void OnSearchDataChanged(qint64 lParam, quintptr wParam = 0);

    QWidget* pnlSearchMessageBar = nullptr;
    QWidget* pnlSearchBarLeft = nullptr;
    QWidget* pnlSearchBarRight = nullptr;
    QLabel* lbSearchMsg = nullptr;
    QLabel* lblSearchType = nullptr;
    QLabel* lblSearchRight = nullptr;
    QLabel* lblMergeHint = nullptr;
    QLabel* lblSearchFailed = nullptr;  // shown when the search could not be answered
    QLabel* lblSearchCount = nullptr;
    QPushButton* btnSearchRefresh = nullptr;
    QPushButton* btnSearchGoBegin = nullptr;
    QPushButton* btnSearchGoPrePage = nullptr;
    QPushButton* btnSearchGoNextPage = nullptr;
    QPushButton* btnSearchGoEnd = nullptr;
    QPushButton* btnMaxSearch = nullptr;
    QPushButton* btnHideSearch = nullptr;
    DrawGrid* dgdSearchMessage = nullptr;

    int mSearchSelRow = 0;
    qint32 mSelectedId = -1;  // message id of the selected row

signals:
    // The member selected a row; `post` is the copy of its message.
    void rowSelected(const postinfo2_tag& post);
    // A double click on a column of the selected row (the window acts on its selected message).
    void cellDoubleClicked(int col);
    // A search is to start with `text` in `mode` (picked in the "重搜" pop-up).
    void searchRequested(const QString& text, int mode);
    // "最大化搜索信息" was pressed.
    void maximizeClicked();

private:
    void buildMessageBar();
    void buildBarLeft();
    void buildBarRight();
    void connectControls();
    void dgdSearchMessageSelectCell(int col, int row);
    void dgdSearchMessageTopLeftChanged();
    void btnSearchRefreshClick();
    void SelectTopRow();
    void playHint();

    WebdataAdapter& mAdapter;
    GlobalValUtil& mGlobals;
    LocalDataStore* mSettings;
    QPointer<QComboBox> mHistory;
    std::function<void()> mHintSound;
};
