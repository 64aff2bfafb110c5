/*
 * Builds the settings dialog's controls at fixed positions, loads them from the settings store in
 * FormCreate, and applies each change at once. The colour buttons and schemes restyle both grids
 * through DrawGrid and GridStyle; the keyword and phone colours and the font, padding and spacing
 * indexes are written into the store; the check boxes set the store's flags. Every handler that
 * changes the look ends in repaintGrids, which repaints the list grid and, only while a search
 * runs, the search grid. The grids are held through QPointer, so each step skips a grid that is
 * gone, and colours come from a replaceable chooser that defaults to QColorDialog.
 */
#include "gui/board/TfrmConfig.h"

#include "core/GlobalValUtil.h"
#include "core/LocalDataStore.h"
#include "core/Log.h"
#include "core/MiscUtil.h"
#include "gui/board/GridStyle.h"
#include "gui/board/TColor.h"
#include "gui/widgets/ChineseFonts.h"
#include "gui/widgets/ComboWidthKeeper.h"
#include "gui/widgets/DrawGrid.h"

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace {

// Where the controls sit.
constexpr int kLeft = 20;
constexpr int kColorWidth = 95;
constexpr int kSchemeWidth = 130;
constexpr int kGap = 10;
constexpr int kButtonHeight = 30;

const QByteArray kTag = QByteArrayLiteral("Config");

struct Scheme {
    int background;
    int text;
};
// Colours in 0x00BBGGRR as TColor reads them; the array index is the scheme number that
// ApplySchemeToGrids takes.
constexpr Scheme kSchemes[] = {
    {0xFEF4E7, 0x000000},  // 默认配色方案
    {0x000000, 0xFFFFFF},  // 黑底配色方案
    {0x008000, 0xFFFFFF},  // 水绿配色方案
};

std::optional<QColor> runColorDialog(const QColor& initial, QWidget* parent) {
    // The two custom colours the dialog offers: the default background and black.
    QColorDialog::setCustomColor(0, TColor::toQColor(0xFEF4E7));
    QColorDialog::setCustomColor(1, TColor::toQColor(0x000000));
    const QColor color = QColorDialog::getColor(initial, parent);
    // The dialog returns an invalid colour on cancel; it becomes an empty optional so callers
    // leave the setting unchanged.
    if (!color.isValid())
        return std::nullopt;
    return color;
}

}  // namespace

TfrmConfig::TfrmConfig(LocalDataStore& settings, DrawGrid* listGrid, DrawGrid* searchGrid,
                       QAction* searchSound, GlobalValUtil* globals, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      mSettings(settings),
      mListGrid(listGrid),
      mSearchGrid(searchGrid),
      mSearchSound(searchSound),
      mGlobals(globals ? globals : GlobalValUtil::instance()),
      mColorChooser(runColorDialog) {
    setWindowTitle(QStringLiteral(u"系统设置"));
    // Set before the controls are built, because buildLayoutLists measures the label texts with
    // this font.
    setFont(ChineseFonts::song(12));
    buildControls();
    // Must follow buildControls, as it writes into the controls built and connected there.
    FormCreate();
}

void TfrmConfig::setColorChooser(ColorChooser chooser) {
    mColorChooser = std::move(chooser);
}

QStringList TfrmConfig::FontItems() {
    return {QStringLiteral(u"默认字体"), QStringLiteral(u"宋体14"), QStringLiteral(u"宋体16"),
            QStringLiteral(u"宋体20"),   QStringLiteral(u"宋体24"), QStringLiteral(u"宋体28"),
            QStringLiteral(u"宋体32"),   QStringLiteral(u"楷体14"), QStringLiteral(u"楷体16"),
            QStringLiteral(u"楷体20"),   QStringLiteral(u"楷体24"), QStringLiteral(u"楷体28"),
            QStringLiteral(u"楷体32"),   QStringLiteral(u"黑体20"), QStringLiteral(u"黑体24"),
            QStringLiteral(u"黑体28"),   QStringLiteral(u"黑体32")};
}

QStringList TfrmConfig::PaddingItems() {
    return {"6", "8", "10", "12", "16", "20", "24"};
}

QStringList TfrmConfig::WordSpaceItems() {
    return {"0", "2", "4", "6", "8", "10", "12", "14", "16", "18", "20"};
}

void TfrmConfig::FontOfItem(int index, QString& name, int& size) {
    const QStringList items = FontItems();
    // Entry 0 and any index outside the list, such as -1, give the default 宋体 12.
    if (index <= 0 || index >= items.size()) {
        name = QStringLiteral(u"宋体");
        size = 12;
        return;
    }
    // Entries are two characters of face name followed by the size, so 楷体20 gives name 楷体 and size
    // 20.
    name = items.at(index).left(2);
    size = items.at(index).mid(2, 2).toInt();
}

void TfrmConfig::buildControls() {
    buildColourButtons();
    buildLayoutLists();
    buildChecks();
    // 20 * 2 + 3 * 130 + 2 * 10 = 450 wide, the span of the scheme row; the colour row, 4 * 95 + 3
    // * 10 from x 20, ends at 430.
    setFixedSize(kLeft * 2 + 3 * kSchemeWidth + 2 * kGap, 326);
    connectControls();
}

// The four colour buttons, and the three colour schemes under them.
void TfrmConfig::buildColourButtons() {
    auto button = [this](const QString& caption, int x, int y, int width) {
        auto* b = new QPushButton(caption, this);
        b->setAutoDefault(false);
        b->setGeometry(x, y, width, kButtonHeight);
        return b;
    };
    int x = kLeft;
    btnSetBG = button(QStringLiteral(u"背景颜色"), x, 20, kColorWidth);
    // x += advances before each call, so the colour buttons land at x 20, 125, 230 and 335.
    btnSetColor = button(QStringLiteral(u"字体颜色"), x += kColorWidth + kGap, 20, kColorWidth);
    btnSetKeyColor =
        button(QStringLiteral(u"关键字颜色"), x += kColorWidth + kGap, 20, kColorWidth);
    btnSetTelColor = button(QStringLiteral(u"电话颜色"), x += kColorWidth + kGap, 20, kColorWidth);
    x = kLeft;
    btnDefaultStyle = button(QStringLiteral(u"默认配色方案"), x, 62, kSchemeWidth);
    btnBlackStyle =
        button(QStringLiteral(u"黑底配色方案"), x += kSchemeWidth + kGap, 62, kSchemeWidth);
    btnGreenStyle =
        button(QStringLiteral(u"水绿配色方案"), x += kSchemeWidth + kGap, 62, kSchemeWidth);
}

// Font, padding and letter spacing, each list beside its label.
void TfrmConfig::buildLayoutLists() {
    auto list = [this](const QStringList& items, int x, int y, int width) {
        auto* box = new QComboBox(this);
        box->addItems(items);
        box->setCurrentIndex(-1);  // filled from code: nothing selected until a setting says
        // Every entry shows without scrolling; the longest list has 17 entries.
        box->setMaxVisibleItems(items.size());
        box->setGeometry(x, y, width, 28);
        ComboWidthKeeper::attach(box);
        return box;
    };
    auto label = [this](const QString& caption, int x, int y) {
        auto* l = new QLabel(caption, this);
        l->setTextFormat(Qt::PlainText);
        l->move(x, y);
        l->adjustSize();
        return l;
    };
    const QFontMetrics metrics(font());
    lblFontSize = label(QStringLiteral(u"字体:"), kLeft, 116);
    cboFontSize =
        list(FontItems(), kLeft + metrics.horizontalAdvance(lblFontSize->text()) + 8, 111, 130);
    // The padding list sits in the blank run of its label, between "内缩:" and the note.
    lblPadding = label(QStringLiteral(u"内缩:              (信息显示间距)"), kLeft, 160);
    const int paddingLeft = kLeft + metrics.horizontalAdvance(QStringLiteral(u"内缩:")) + 4;
    // The list starts 4 pixels after the width of 内缩: and is 8 pixels narrower than 14 spaces, so
    // it stays clear of the note.
    const int paddingWidth = metrics.horizontalAdvance(QString(14, QLatin1Char(' '))) - 8;
    cboPadding = list(PaddingItems(), paddingLeft, 155, paddingWidth);
    Label1 = label(QStringLiteral(u"字间距:"), kLeft, 204);
    cboWordSpace =
        list(WordSpaceItems(), kLeft + metrics.horizontalAdvance(Label1->text()) + 8, 199, 80);
}

void TfrmConfig::buildChecks() {
    chkSearchSound = new QCheckBox(QStringLiteral(u"搜索信息到达时进行声音提示"), this);
    chkSearchSound->move(kLeft, 246);
    chkSearchSound->adjustSize();
    chkKeepRepeat = new QCheckBox(QStringLiteral(u"开启离线重发"), this);
    chkKeepRepeat->move(kLeft, 282);
    chkKeepRepeat->adjustSize();
}

void TfrmConfig::connectControls() {
    connect(btnSetBG, &QPushButton::clicked, this, &TfrmConfig::btnSetBGClick);
    connect(btnSetColor, &QPushButton::clicked, this, &TfrmConfig::btnSetColorClick);
    connect(btnSetKeyColor, &QPushButton::clicked, this, &TfrmConfig::btnSetKeyColorClick);
    connect(btnSetTelColor, &QPushButton::clicked, this, &TfrmConfig::btnSetTelColorClick);
    connect(btnDefaultStyle, &QPushButton::clicked, this, &TfrmConfig::btnDefaultStyleClick);
    connect(btnBlackStyle, &QPushButton::clicked, this, &TfrmConfig::btnBlackStyleClick);
    connect(btnGreenStyle, &QPushButton::clicked, this, &TfrmConfig::btnGreenStyleClick);
    // A list changed by the member raises its handler; one set from code does not.
    connect(cboFontSize, &QComboBox::activated, this, &TfrmConfig::cboFontSizeChange);
    connect(cboPadding, &QComboBox::activated, this, &TfrmConfig::cboPaddingChange);
    connect(cboWordSpace, &QComboBox::activated, this, &TfrmConfig::cboWordSpaceChange);
    // A check box set from code runs its handler as a click does.
    connect(chkSearchSound, &QCheckBox::toggled, this, &TfrmConfig::chkSearchSoundClick);
    connect(chkKeepRepeat, &QCheckBox::toggled, this, &TfrmConfig::chkKeepRepeatClick);
}

void TfrmConfig::FormCreate() {
    chkSearchSound->setChecked(mSettings.IsPlaySearchSound);
    writeLog(LogLevel::Debug, kTag,
             QStringLiteral("FontIndex=%1").arg(mSettings.uiConfig.FontIndex));
    cboFontSize->setCurrentIndex(mSettings.uiConfig.FontIndex);
    chkKeepRepeat->setChecked(mSettings.KeepRepeat);
    cboPadding->setCurrentIndex(mSettings.uiConfig.PaddingIndex);
    cboWordSpace->setCurrentIndex(mSettings.uiConfig.WordSpaceIndex);
}

std::optional<QColor> TfrmConfig::chooseColor(const QColor& initial) {
    // With an empty chooser no colour is chosen and the caller changes nothing.
    return mColorChooser ? mColorChooser(initial, this) : std::nullopt;
}

void TfrmConfig::repaintGrids() {
    if (mListGrid)
        mListGrid->viewport()->update();
    if (mSearchGrid && mGlobals && mGlobals->mIsSearching.load())
        mSearchGrid->viewport()->update();
}

void TfrmConfig::chooseGridColour(bool text) {
    // Without a list grid the dialog starts from black for text and white for background.
    const QColor current = !mListGrid ? QColor(text ? Qt::black : Qt::white)
                                      : (text ? mListGrid->FontColor() : mListGrid->Color());
    const std::optional<QColor> color = chooseColor(current);
    if (!color)
        return;
    // Both grids get the same colour; a grid that is gone reads as null and is skipped.
    for (DrawGrid* grid : {mListGrid.data(), mSearchGrid.data()}) {
        if (grid && text)
            grid->SetFontColor(*color);
        else if (grid)
            grid->SetColor(*color);
    }
    repaintGrids();
}

void TfrmConfig::chooseSettingColour(qint32& setting) {
    const std::optional<QColor> color = chooseColor(TColor::toQColor(setting));
    if (!color)
        return;
    // Stored back as 0x00BBGGRR, so pure red becomes 0x0000FF.
    setting = TColor::fromQColor(*color);
    repaintGrids();
}

void TfrmConfig::btnSetBGClick() {
    chooseGridColour(false);
}

void TfrmConfig::btnSetColorClick() {
    chooseGridColour(true);
}

void TfrmConfig::btnSetKeyColorClick() {
    chooseSettingColour(mSettings.uiConfig.KeyWordColor);
}

void TfrmConfig::btnSetTelColorClick() {
    chooseSettingColour(mSettings.uiConfig.PhoneColor);
}

void TfrmConfig::ApplySchemeToGrids(int scheme) {
    // Clamped: scheme 5 gives the green scheme, -1 the default one.
    const Scheme& look = kSchemes[std::clamp(scheme, 0, 2)];
    for (DrawGrid* grid : {mListGrid.data(), mSearchGrid.data()}) {
        if (grid)
            GridStyle::SetColors(*grid, look.background, look.text);
    }
}

void TfrmConfig::btnDefaultStyleClick() {
    // Besides the grid colours, the default scheme resets the keyword and phone colours and the
    // font entry.
    ApplySchemeToGrids(0);
    // The utility object carries the standard colours; a bare store has the same defaults.
    const TConfig_Tag defaults;
    const auto* util = dynamic_cast<MiscUtil*>(&mSettings);
    mSettings.uiConfig.KeyWordColor = util ? util->defaultKeyWordColor : defaults.KeyWordColor;
    mSettings.uiConfig.PhoneColor = util ? util->defaultPhoneColor : defaults.PhoneColor;
    // setCurrentIndex does not raise activated, so the stored index is written directly on the
    // next line.
    cboFontSize->setCurrentIndex(0);
    mSettings.uiConfig.FontIndex = 0;
    repaintGrids();
}

void TfrmConfig::btnBlackStyleClick() {
    ApplySchemeToGrids(1);
    repaintGrids();
}

void TfrmConfig::btnGreenStyleClick() {
    ApplySchemeToGrids(2);
    repaintGrids();
}

void TfrmConfig::ApplyFontToGrids(const QString& name, int size) {
    for (DrawGrid* grid : {mListGrid.data(), mSearchGrid.data()}) {
        if (grid)
            GridStyle::SetFont(*grid, name, size);
    }
}

void TfrmConfig::cboFontSizeChange() {
    const int index = cboFontSize->currentIndex();
    // -1 means no entry is chosen; nothing changes.
    if (index < 0)
        return;
    QString name;
    int size = 0;
    FontOfItem(index, name, size);
    ApplyFontToGrids(name, size);
    mSettings.uiConfig.FontIndex = index;
    repaintGrids();
}

void TfrmConfig::cboPaddingChange() {
    const int index = cboPadding->currentIndex();
    if (index < 0)
        return;
    writeLog(LogLevel::Debug, kTag, QStringLiteral("paddingIndex=%1").arg(index));
    mSettings.uiConfig.PaddingIndex = index;
    mSettings.SetPaddingIndex(index);
    repaintGrids();
}

void TfrmConfig::cboWordSpaceChange() {
    const int index = cboWordSpace->currentIndex();
    if (index < 0)
        return;
    writeLog(LogLevel::Debug, kTag, QStringLiteral("WordSpaceIndex=%1").arg(index));
    mSettings.uiConfig.WordSpaceIndex = index;
    mSettings.SetWordSpaceIndex(index);
    repaintGrids();
}

void TfrmConfig::chkSearchSoundClick() {
    // Reads the box's state rather than a signal argument, so it serves a click and a toggle from
    // FormCreate alike.
    mSettings.IsPlaySearchSound = chkSearchSound->isChecked();
    // Besides the value, SoundOptClick is set to true, and the main window's menu entry, while it
    // exists, is checked to match.
    mSettings.SoundOptClick = true;
    if (mSearchSound)
        mSearchSound->setChecked(mSettings.IsPlaySearchSound);
}

void TfrmConfig::chkKeepRepeatClick() {
    mSettings.KeepRepeat = chkKeepRepeat->isChecked();
    // KeepRepeatClick is set on every toggle, including the one FormCreate raises when the stored
    // value is on.
    mSettings.KeepRepeatClick = true;
}
