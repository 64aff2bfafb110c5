#include "gui/main/MainToolbar.h"

#include "core/GlobalValUtil.h"
#include "core/Log.h"
#include "gui/DialogHooks.h"
#include "gui/board/BoardViews.h"
#include "gui/main/ToolbarLayout.h"
#include "gui/widgets/ChineseFonts.h"
#include "gui/widgets/ComboWidthKeeper.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>

#include <algorithm>

namespace {

const QColor kUploadFuchsia(0xFF, 0x00, 0xFF);
const QColor kUploadBlue(0x00, 0x00, 0xFF);
// What the search box keeps room for: a keyword of two or three place names and goods.
constexpr int kUsableCharacters = 12;
// A width that holds any of the box's parts, for asking the style where they go.
constexpr int kProbeWidth = 1000;
// QLineEdit's own room between its contents' edge and the text, on each side, and the cursor's.
constexpr int kEditTextMargin = 2;
constexpr int kCursorWidth = 1;

}  // namespace

MainToolbar::MainToolbar(QWidget* window) : QWidget(window), mWindow(window) {
    setObjectName(QStringLiteral("pnlToolbar"));
    // A QWidget subclass paints its style sheet background only when asked to.
    setAttribute(Qt::WA_StyledBackground, true);
    setFixedHeight(32);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);

    pnlSearchMessageBar = new QWidget(this);
    pnlSearchMessageBar->setObjectName(QStringLiteral("pnlToolBarLeft"));
    auto* left = new QHBoxLayout(pnlSearchMessageBar);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(4);
    buildSearchPart(left);
    buildCategoryButtons(left);
    buildQueryUser(left);
    row->addWidget(pnlSearchMessageBar, 1);
    row->addWidget(buildRightPart());

    tmrUploadColor.setInterval(2000);
    connect(&tmrUploadColor, &QTimer::timeout, this, &MainToolbar::toggleUploadColour);
}

QPushButton* MainToolbar::addButton(const QString& caption, const char* name) {
    auto* b = new QPushButton(caption, pnlSearchMessageBar);
    b->setObjectName(QLatin1String(name));
    return b;
}

void MainToolbar::buildSearchPart(QHBoxLayout* left) {
    lblKeywords = new QLabel(QStringLiteral("关键字"), pnlSearchMessageBar);
    lblKeywords->setObjectName(QStringLiteral("lblKeywords"));
    cboHisSearchList = new QComboBox(pnlSearchMessageBar);
    cboHisSearchList->setObjectName(QStringLiteral("cboHisSearchList"));
    cboHisSearchList->setEditable(true);
    cboHisSearchList->setMaxVisibleItems(20);
    cboHisSearchList->setInsertPolicy(QComboBox::NoInsert);
    ComboWidthKeeper::attach(cboHisSearchList);
    btnSpeedSearch = addButton(QStringLiteral("搜索"), "btnSpeedSearch");
    btnAllSearch = addButton(QStringLiteral("串搜"), "btnAllSearch");
    btnKeyManage = addButton(QStringLiteral("关键字管理"), "btnKeyManage");
    left->addWidget(lblKeywords);
    left->addWidget(cboHisSearchList);
    left->addWidget(btnSpeedSearch);
    left->addWidget(btnAllSearch);
    left->addWidget(btnKeyManage);
    left->addSpacing(22);
    mCategoryGap = left->itemAt(left->count() - 1)->spacerItem();

    connect(btnSpeedSearch, &QPushButton::clicked, this,
            [this] { emit searchChosen(cboHisSearchList->currentText(), 0); });
    connect(btnAllSearch, &QPushButton::clicked, this,
            [this] { emit searchChosen(cboHisSearchList->currentText(), 1); });
    // Enter in the box searches as "搜索" does (the history list, when open, takes it itself).
    connect(cboHisSearchList->lineEdit(), &QLineEdit::returnPressed, btnSpeedSearch,
            &QPushButton::click);
    connect(btnKeyManage, &QPushButton::clicked, this, &MainToolbar::keyManagerChosen);
}

void MainToolbar::buildCategoryButtons(QHBoxLayout* left) {
    // At most one is down.
    auto* group = new QButtonGroup(pnlSearchMessageBar);
    group->setExclusive(true);
    const char* const names[] = {"btnAll",     "btnBox",  "btnGoods",    "btnRailway",
                                 "btnRecruit", "btnSelf", "btnBlankBox", "btnBlankSelf"};
    int index = 0;
    for (const char* name : names) {
        QPushButton* b = addButton(BoardViews::ViewName(kViewCodes[index]), name);
        b->setCheckable(true);
        group->addButton(b, kViewCodes[index]);
        categoryButtons.append(b);
        if (index < 6)
            left->addWidget(b);
        ++index;
    }
    categoryButtons.first()->setChecked(true);
    connect(group, &QButtonGroup::idClicked, this, &MainToolbar::viewChosen);
}

void MainToolbar::buildQueryUser(QHBoxLayout* left) {
    btnQuerUser = addButton(QStringLiteral("查询用户"), "btnQuerUser");
    btnQuerUser->setEnabled(bool(DialogHooks::instance().queryUser));
    connect(btnQuerUser, &QPushButton::clicked, this, [this] {
        if (const auto& hook = DialogHooks::instance().queryUser)
            hook(mWindow);
    });
    left->addWidget(btnQuerUser);
    buildMoreButton(left);
    left->addStretch(1);
    // The two hidden categories sit at the right end of the left part.
    for (int i = 6; i < categoryButtons.size(); ++i) {
        left->addWidget(categoryButtons[i]);
        categoryButtons[i]->hide();
    }
}

void MainToolbar::buildMoreButton(QHBoxLayout* left) {
    btnMore = addButton(QStringLiteral("更多"), "btnMore");
    auto* menu = new QMenu(btnMore);
    menu->setObjectName(QStringLiteral("mnuMore"));
    // Each entry does what its button does, and only when the button could.
    for (QPushButton* button : {btnKeyManage, btnQuerUser}) {
        QAction* entry = menu->addAction(button->text());
        connect(entry, &QAction::triggered, button, &QPushButton::click);
        connect(menu, &QMenu::aboutToShow, entry,
                [entry, button] { entry->setEnabled(button->isEnabled()); });
    }
    btnMore->setMenu(menu);
    btnMore->setEnabled(btnKeyManage->isEnabled() || btnQuerUser->isEnabled());
    btnMore->hide();
    left->addWidget(btnMore);
}

QWidget* MainToolbar::buildRightPart() {
    auto* right = new QWidget(this);
    right->setObjectName(QStringLiteral("pnlToolBarRight"));
    right->setFixedWidth(167);
    auto* rightRow = new QHBoxLayout(right);
    rightRow->setContentsMargins(0, 0, 0, 0);
    chkScroll = new QCheckBox(QStringLiteral("滚动"), right);
    chkScroll->setObjectName(QStringLiteral("chkScroll"));
    chkScroll->setChecked(true);
    connect(chkScroll, &QCheckBox::toggled, this, [](bool on) {
        if (GlobalValUtil* state = GlobalValUtil::instance())
            state->mAutoScroll = on;
        writeLog(LogLevel::Info, "ClientMain", on ? "live scrolling on" : "live scrolling off");
    });
    btnUpload1 = new QPushButton(QStringLiteral("发 布"), right);
    btnUpload1->setObjectName(QStringLiteral("btnUpload1"));
    btnUpload1->setFont(ChineseFonts::boldSong(11));
    QPalette uploadPalette = btnUpload1->palette();
    uploadPalette.setColor(QPalette::ButtonText, kUploadFuchsia);
    btnUpload1->setPalette(uploadPalette);
    rightRow->addWidget(chkScroll);
    rightRow->addWidget(btnUpload1);
    return right;
}

void MainToolbar::applyLayout(const ToolbarLayout& layout) {
    QList<QPushButton*> ordinary = {btnSpeedSearch, btnAllSearch};
    for (int i = 0; i < 6; ++i)
        ordinary.append(categoryButtons[i]);

    if (layout.designed) {
        lblKeywords->setFixedWidth(43);
        cboHisSearchList->setFixedWidth(std::max(249, usableBoxWidth()));
        for (QPushButton* b : ordinary)
            b->setMinimumWidth(66);
        btnQuerUser->setMinimumWidth(66);
        btnKeyManage->setMinimumWidth(80);
        return;
    }
    // The box's edit field was polished by the style sheet with the font of its time: it is told
    // its size apart.
    QList<QWidget*> fonted = {lblKeywords,  cboHisSearchList, cboHisSearchList->lineEdit(),
                              btnKeyManage, btnQuerUser,      btnMore};
    for (QPushButton* b : ordinary)
        fonted.append(b);
    for (QWidget* w : fonted) {
        QFont font = w->font();
        font.setPointSize(layout.fontSize);
        w->setFont(font);
    }
    lblKeywords->setFixedWidth(layout.labelWidth);
    cboHisSearchList->setFixedWidth(std::max(layout.boxWidth, usableBoxWidth()));
    for (QPushButton* b : ordinary)
        b->setFixedWidth(layout.buttonWidth);
    btnQuerUser->setFixedWidth(layout.queryUserWidth);
    btnKeyManage->setFixedWidth(layout.keyManageWidth);
    auto* row = static_cast<QHBoxLayout*>(pnlSearchMessageBar->layout());
    row->setContentsMargins(layout.firstLeft, 0, 0, 0);
    row->setSpacing(layout.gap);
    mCategoryGap->changeSize(layout.categoryGap - layout.gap, 0);
    if (layout.shortCaptions) {
        for (QPushButton* b : ordinary)
            b->setText(ToolbarLayout::shortCaption(b->text()));
    }
}

void MainToolbar::fitWidth(int width) {
    ensurePolished();
    if (neededWidth() <= width)
        return;
    mCategoryGap->changeSize(0, 0);
    int excess = neededWidth() - width;
    if (excess > 0) {
        const int box = cboHisSearchList->minimumWidth();
        cboHisSearchList->setFixedWidth(std::max(usableBoxWidth(), box - excess));
        excess = neededWidth() - width;
    }
    if (excess > 0) {
        btnKeyManage->hide();
        btnQuerUser->hide();
        btnMore->show();
        excess = neededWidth() - width;
    }
    if (excess > 0) {
        QList<QPushButton*> narrowing = {btnSpeedSearch, btnAllSearch, btnMore};
        narrowing.append(categoryButtons.mid(0, 6));
        for (QPushButton* b : narrowing) {
            b->setMinimumWidth(0);
            b->setMaximumWidth(QWIDGETSIZE_MAX);
            b->setFixedWidth(b->sizeHint().width());
        }
    }
}

int MainToolbar::usableBoxWidth() const {
    cboHisSearchList->ensurePolished();
    QStyleOptionComboBox box;
    box.initFrom(cboHisSearchList);
    box.editable = true;
    box.rect = QRect(0, 0, kProbeWidth, cboHisSearchList->sizeHint().height());
    const QRect field = cboHisSearchList->style()->subControlRect(
        QStyle::CC_ComboBox, &box, QStyle::SC_ComboBoxEditField, cboHisSearchList);
    // The edit field's own frame and padding, as the style sheet gives them.
    QLineEdit* edit = cboHisSearchList->lineEdit();
    edit->ensurePolished();
    QStyleOptionFrame frame;
    frame.initFrom(edit);
    frame.rect = QRect(0, 0, kProbeWidth, field.height());
    const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &frame, edit);
    const QMargins margins = edit->textMargins();
    const int text = edit->fontMetrics().horizontalAdvance(
        QString(kUsableCharacters, QChar(0x4E2D)));  // a full-width character
    return text + 2 * kEditTextMargin + kCursorWidth + margins.left() + margins.right() +
           (kProbeWidth - contents.width()) + (kProbeWidth - field.width());
}

int MainToolbar::neededWidth() {
    // The layouts keep what they measured until told that their controls changed.
    pnlSearchMessageBar->layout()->invalidate();
    pnlSearchMessageBar->updateGeometry();
    layout()->invalidate();
    return minimumSizeHint().width();
}

void MainToolbar::startBlinking() {
    tmrUploadColor.start();
}

void MainToolbar::stopBlinking() {
    tmrUploadColor.stop();
}

void MainToolbar::toggleUploadColour() {
    QPalette palette = btnUpload1->palette();
    const QColor now = palette.color(QPalette::ButtonText);
    if (now == kUploadBlue)
        palette.setColor(QPalette::ButtonText, kUploadFuchsia);
    else if (now == kUploadFuchsia)
        palette.setColor(QPalette::ButtonText, kUploadBlue);
    else
        return;
    btnUpload1->setPalette(palette);
}
