#pragma once

#include <QColor>
#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class DrawGrid;
class GlobalValUtil;
class LocalDataStore;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

// The modal "系统设置" dialog: the look of both message grids (colour schemes, background and
// text colour, keyword and phone colours, font, cell padding, letter spacing), the search sound
// and whether repeat posts go on after the program closes. Every change applies at once; there
// is no OK or Cancel. The settings it writes live in the settings store and reach "LocalData"
// when the main window saves it; the grids' colours and font are stored by the main window.
class TfrmConfig : public QDialog {
    Q_OBJECT
public:
    // Runs a colour dialog from `initial`; nothing when the member cancels.
    using ColorChooser =
        std::function<std::optional<QColor>(const QColor& initial, QWidget* parent)>;

    // `searchSound` is the main window's menu entry "搜索信息到达时发声(&Y)" (may be null);
    // `globals` null: the process-wide GlobalValUtil.
    TfrmConfig(LocalDataStore& settings, DrawGrid* listGrid, DrawGrid* searchGrid,
               QAction* searchSound, GlobalValUtil* globals = nullptr, QWidget* parent = nullptr);

    // Replaces the colour dialog (tests).
    void setColorChooser(ColorChooser chooser);

    // The font of a font-list entry: item 0 is "宋体" 12, the others name and size as shown.
    static void FontOfItem(int index, QString& name, int& size);
    static QStringList FontItems();
    static QStringList PaddingItems();
    static QStringList WordSpaceItems();

    QPushButton* btnSetBG = nullptr;
    QPushButton* btnSetColor = nullptr;
    QPushButton* btnSetKeyColor = nullptr;
    QPushButton* btnSetTelColor = nullptr;
    QPushButton* btnDefaultStyle = nullptr;
    QPushButton* btnBlackStyle = nullptr;
    QPushButton* btnGreenStyle = nullptr;
    QLabel* lblFontSize = nullptr;
    QComboBox* cboFontSize = nullptr;
    QLabel* lblPadding = nullptr;
    QComboBox* cboPadding = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* cboWordSpace = nullptr;
    QCheckBox* chkSearchSound = nullptr;
    QCheckBox* chkKeepRepeat = nullptr;

    void btnSetBGClick();
    void btnSetColorClick();
    void btnSetKeyColorClick();
    void btnSetTelColorClick();
    void btnDefaultStyleClick();
    void btnBlackStyleClick();
    void btnGreenStyleClick();
    void cboFontSizeChange();
    void cboPaddingChange();
    void cboWordSpaceChange();
    void chkSearchSoundClick();
    void chkKeepRepeatClick();

    void ApplySchemeToGrids(int scheme);
    void ApplyFontToGrids(const QString& name, int size);

private:
    void buildControls();
    void buildColourButtons();
    void buildLayoutLists();
    void buildChecks();
    void connectControls();
    void FormCreate();
    std::optional<QColor> chooseColor(const QColor& initial);
    // Runs the colour dialog for both grids' text (true) or background (false) colour.
    void chooseGridColour(bool text);
    // Runs the colour dialog for a colour setting (0x00BBGGRR).
    void chooseSettingColour(qint32& setting);
    void repaintGrids();

    LocalDataStore& mSettings;
    QPointer<DrawGrid> mListGrid;
    QPointer<DrawGrid> mSearchGrid;
    QPointer<QAction> mSearchSound;
    GlobalValUtil* mGlobals;
    ColorChooser mColorChooser;
};
