#pragma once

#include <QPointer>
#include <QWidget>

class GlobalValUtil;
class QComboBox;
class QListWidget;
class QListWidgetItem;

// The borderless search-history pop-up that the search bar's "重搜" button opens: it lists the
// entries of the search box and, when one is clicked, closes, sets the search keywords from it
// and asks for a search with it in the current search mode (searchPicked). It frees itself when
// it closes; at most one exists, found by its name "frmReSearch".
class TfrmReSearch : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 313;
    static constexpr int kHeight = 209;

    // `history` is the main window's search box, `searchBar` the bar it opens under; `globals`
    // null: the process-wide GlobalValUtil.
    TfrmReSearch(QComboBox* history, QWidget* searchBar, GlobalValUtil* globals = nullptr,
                 QWidget* parent = nullptr);

    // The open pop-up among the application's windows, or null.
    static TfrmReSearch* find();

    QListWidget* ListBox1 = nullptr;

signals:
    // The member picked `text`; the search is to start with it in `mode`.
    void searchPicked(const QString& text, int mode);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeUnder(QWidget* searchBar);
    void ListBox1Click(QListWidgetItem* item);

    GlobalValUtil* mGlobals;
    int mHoverRow = -1;  // none until the mouse moves over an entry
};
