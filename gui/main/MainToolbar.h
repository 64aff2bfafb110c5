#pragma once

#include "gui/board/SearchBox.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QTimer>
#include <QWidget>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSpacerItem;
class QString;
struct ToolbarLayout;

// The main window's toolbar: the search box and its buttons, the category buttons, "查询用户",
// live scrolling and "发 布" (whose caption alternates its colour). The view, search and keyword
// buttons are signals the window connects; "查询用户" opens what DialogHooks gives, over the
// window that made it. It arranges itself for its width whenever that changes: in a narrow window
// the less used buttons, and last the category buttons, move into the menu of "更多", so no
// control ever covers another. UI thread only.
class MainToolbar : public QWidget {
    Q_OBJECT
public:
    // `window` is the toolbar's first parent and the window its dialogs open over.
    explicit MainToolbar(QWidget* window);

    // The view codes of the category buttons (and of the view menu's entries), in their order.
    static constexpr int kViewCodes[] = {1, 2, 3, 4, 5, 21, 11, 22};

    // Arranges the controls for `width` pixels: the layout ToolbarLayout gives that width, made to
    // need at most `width` step by step (the larger gap before "全部信息" closes, the search box
    // gives up what it has beyond its usable width, "关键字管理" and "查询用户" move into the menu
    // of "更多", the buttons narrow to their captions); when that is not enough, the next
    // narrower layout's, and in the narrowest the category buttons go into the menu from the
    // right. Runs by itself on every change of the toolbar's width.
    void arrange(int width);
    // What the narrowest arrangement needs: a window may be as narrow as that.
    QSize minimumSizeHint() const override;
    // The least width of the search box: twelve characters of its font, its frame and its arrow.
    int usableBoxWidth() const;
    // The colour change of "发 布" every two seconds.
    void startBlinking();
    void stopBlinking();

    QWidget* pnlSearchMessageBar = nullptr;
    SearchBox* cboHisSearchList = nullptr;  // placed and sized here; the rest is its own
    QCheckBox* chkScroll = nullptr;
    QPushButton* btnUpload1 = nullptr;
    QList<QPushButton*> categoryButtons;  // "全部信息" … "我的信息", then the two hidden

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

signals:
    // A category button (view code 1-5, 11, 21, 22).
    void viewChosen(int viewCode);
    // "搜索" (mode 0, also Enter in the box) and "串搜" (mode 1) with the box's text.
    void searchChosen(const QString& text, int mode);
    // "关键字管理", on the toolbar or in the menu of "更多".
    void keyManagerChosen();

private:
    QPushButton* addButton(const QString& caption, const char* name);
    void buildSearchPart(QHBoxLayout* left);
    void buildCategoryButtons(QHBoxLayout* left);
    void buildQueryUser(QHBoxLayout* left);
    void buildMoreButton(QHBoxLayout* left);
    QWidget* buildRightPart();
    void toggleUploadColour();
    // The width the toolbar needs now, after a change of its controls.
    int neededWidth();
    // Sizes, fonts and captions of one of ToolbarLayout's layouts, every control back on the
    // toolbar. The search box gets at least its usable width.
    void applyLayout(const ToolbarLayout& layout);
    // The layout `tier` (0 the designed one, 3 the narrowest) with the first `steps` of the steps
    // arrange() takes.
    void applyArrangement(int tier, int steps);
    // The width an arrangement needs, measured once.
    int arrangementWidth(int tier, int steps);
    static ToolbarLayout tierLayout(int tier);
    // One log line: each control on the toolbar with its left and right edge.
    void logPlaces();

    QWidget* mWindow;
    // The controls the layout sizes besides the category buttons.
    QLabel* lblKeywords = nullptr;
    QPushButton* btnSpeedSearch = nullptr;
    QPushButton* btnAllSearch = nullptr;
    QPushButton* btnKeyManage = nullptr;
    QPushButton* btnQuerUser = nullptr;
    // "更多": the less used buttons, hidden until the toolbar is short of room.
    QPushButton* btnMore = nullptr;
    // The larger gap before "全部信息".
    QSpacerItem* mCategoryGap = nullptr;
    // What the controls looked like as built: the designed layout goes back to them.
    QHash<QWidget*, QFont> mDesignedFonts;
    QHash<QPushButton*, QString> mDesignedCaptions;
    // The widths arrangements need (-1 not measured yet), by tier and steps; the one shown.
    QList<QList<int>> mArrangementWidths;
    int mTier = -1;
    int mSteps = -1;
    int mArrangedFor = -1;
    int mCompactWidth = -1;
    bool mArranging = false;
    QTimer mSettled;
    QTimer tmrUploadColor;
};
