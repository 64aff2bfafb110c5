#include "gui/main/MainToolbar.h"

#include "core/GlobalValUtil.h"
#include "core/Log.h"
#include "gui/DialogHooks.h"
#include "gui/board/BoardViews.h"
#include "gui/board/SearchBox.h"
#include "gui/main/ToolbarLayout.h"
#include "gui/widgets/ChineseFonts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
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
// The layouts of ToolbarLayout from the designed one to the narrowest, and the steps each may
// take: four for all (gap, box, "更多", narrow buttons), and in the narrowest one more per
// category button that goes into the menu.
constexpr int kTiers = 4;
constexpr int kCommonSteps = 4;
constexpr int kShownCategories = 6;
constexpr int kLastSteps = kCommonSteps + kShownCategories;
// The gap before "全部信息" as designed.
constexpr int kDesignedCategoryGap = 22;
constexpr int kDesignedSpacing = 4;

int stepsOf(int tier) {
    return tier == kTiers - 1 ? kLastSteps : kCommonSteps;
}

// The layout a width calls for first.
int tierFor(int width) {
    if (width > 1152)
        return 0;
    if (width > 1024)
        return 1;
    return width > 800 ? 2 : 3;
}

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

    for (QWidget* w : pnlSearchMessageBar->findChildren<QWidget*>())
        mDesignedFonts.insert(w, w->font());
    for (QPushButton* b : pnlSearchMessageBar->findChildren<QPushButton*>())
        mDesignedCaptions.insert(b, b->text());

    // Where the controls stand, logged once the width has settled (not on every step of a drag).
    mSettled.setSingleShot(true);
    mSettled.setInterval(500);
    connect(&mSettled, &QTimer::timeout, this, &MainToolbar::logPlaces);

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
    cboHisSearchList = new SearchBox(pnlSearchMessageBar);
    btnSpeedSearch = addButton(QStringLiteral("搜索"), "btnSpeedSearch");
    btnAllSearch = addButton(QStringLiteral("串搜"), "btnAllSearch");
    btnKeyManage = addButton(QStringLiteral("关键字管理"), "btnKeyManage");
    left->addWidget(lblKeywords);
    left->addWidget(cboHisSearchList);
    left->addWidget(btnSpeedSearch);
    left->addWidget(btnAllSearch);
    left->addWidget(btnKeyManage);
    left->addSpacing(kDesignedCategoryGap);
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
    // Each entry does what its button does, and only when the button could; it shows while its
    // button is off the toolbar.
    QList<QPushButton*> entries = {btnKeyManage, btnQuerUser};
    entries.append(categoryButtons.mid(0, kShownCategories));
    for (QPushButton* button : entries) {
        if (button == categoryButtons.first())
            menu->addSeparator();
        QAction* entry = menu->addAction(button->text());
        connect(entry, &QAction::triggered, button, &QPushButton::click);
        connect(menu, &QMenu::aboutToShow, entry, [entry, button] {
            entry->setEnabled(button->isEnabled());
            entry->setVisible(button->isHidden());
        });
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

ToolbarLayout MainToolbar::tierLayout(int tier) {
    static const int widths[kTiers] = {1920, 1152, 1024, 800};
    return ToolbarLayout::forScreenWidth(widths[tier]);
}

void MainToolbar::applyLayout(const ToolbarLayout& layout) {
    QList<QPushButton*> ordinary = {btnSpeedSearch, btnAllSearch};
    for (int i = 0; i < kShownCategories; ++i)
        ordinary.append(categoryButtons[i]);

    // Back to the controls as built, all of them on the toolbar.
    for (auto it = mDesignedFonts.cbegin(); it != mDesignedFonts.cend(); ++it)
        it.key()->setFont(it.value());
    for (auto it = mDesignedCaptions.cbegin(); it != mDesignedCaptions.cend(); ++it) {
        it.key()->setText(it.value());
        it.key()->setMinimumWidth(0);
        it.key()->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    for (QWidget* w : {btnKeyManage, btnQuerUser})
        w->show();
    for (int i = 0; i < kShownCategories; ++i)
        categoryButtons[i]->show();
    btnMore->hide();
    auto* row = static_cast<QHBoxLayout*>(pnlSearchMessageBar->layout());
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kDesignedSpacing);
    mCategoryGap->changeSize(kDesignedCategoryGap, 0, QSizePolicy::Fixed);

    if (layout.designed) {
        lblKeywords->setFixedWidth(ToolbarLayout::kDesignedLabelWidth);
        cboHisSearchList->setFixedWidth(
            std::max(ToolbarLayout::kDesignedBoxWidth, usableBoxWidth()));
        for (QPushButton* b : ordinary)
            b->setMinimumWidth(ToolbarLayout::kDesignedButtonWidth);
        btnQuerUser->setMinimumWidth(ToolbarLayout::kDesignedButtonWidth);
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
        QFont font = mDesignedFonts.value(w, w->font());
        font.setPointSize(layout.fontSize);
        w->setFont(font);
    }
    lblKeywords->setFixedWidth(layout.labelWidth);
    cboHisSearchList->setFixedWidth(std::max(layout.boxWidth, usableBoxWidth()));
    for (QPushButton* b : ordinary)
        b->setFixedWidth(layout.buttonWidth);
    btnQuerUser->setFixedWidth(layout.queryUserWidth);
    btnKeyManage->setFixedWidth(layout.keyManageWidth);
    row->setContentsMargins(layout.firstLeft, 0, 0, 0);
    row->setSpacing(layout.gap);
    mCategoryGap->changeSize(layout.categoryGap - layout.gap, 0, QSizePolicy::Fixed);
    if (layout.shortCaptions) {
        for (QPushButton* b : ordinary)
            b->setText(ToolbarLayout::shortCaption(b->text()));
    }
}

void MainToolbar::applyArrangement(int tier, int steps) {
    ensurePolished();
    applyLayout(tierLayout(tier));
    if (steps >= 1)
        mCategoryGap->changeSize(0, 0, QSizePolicy::Fixed);
    if (steps >= 2)
        cboHisSearchList->setFixedWidth(usableBoxWidth());
    if (steps >= 3) {
        btnKeyManage->hide();
        btnQuerUser->hide();
        btnMore->show();
    }
    if (steps >= 4) {
        QList<QPushButton*> narrowing = {btnSpeedSearch, btnAllSearch, btnMore};
        narrowing.append(categoryButtons.mid(0, kShownCategories));
        for (QPushButton* b : narrowing) {
            b->setMinimumWidth(0);
            b->setMaximumWidth(QWIDGETSIZE_MAX);
            b->setFixedWidth(b->sizeHint().width());
        }
    }
    // The category buttons from the right ("我的信息" first) into the menu of "更多".
    for (int i = 0; i < steps - kCommonSteps; ++i)
        categoryButtons[kShownCategories - 1 - i]->hide();
    mTier = tier;
    mSteps = steps;
}

int MainToolbar::arrangementWidth(int tier, int steps) {
    ensurePolished();
    if (mArrangementWidths.isEmpty()) {
        // Each arrangement tried once; then the one shown before comes back.
        const int shownTier = mTier;
        const int shownSteps = mSteps;
        mArranging = true;
        for (int t = 0; t < kTiers; ++t) {
            QList<int> widths;
            for (int s = 0; s <= stepsOf(t); ++s) {
                applyArrangement(t, s);
                widths.append(neededWidth());
            }
            mArrangementWidths.append(widths);
        }
        mCompactWidth = mArrangementWidths[kTiers - 1][kLastSteps];
        if (shownTier >= 0)
            applyArrangement(shownTier, shownSteps);
        mArranging = false;
    }
    return mArrangementWidths[tier][steps];
}

void MainToolbar::arrange(int width) {
    if (mArranging)
        return;
    int tier = kTiers - 1;
    int steps = kLastSteps;
    bool found = false;
    for (int t = tierFor(width); t < kTiers && !found; ++t) {
        for (int s = 0; s <= stepsOf(t) && !found; ++s) {
            if (arrangementWidth(t, s) <= width) {
                tier = t;
                steps = s;
                found = true;
            }
        }
    }
    mArranging = true;
    if (tier != mTier || steps != mSteps)
        applyArrangement(tier, steps);
    if (steps >= 2) {
        // What room is left goes to the search box, up to its width in the layout.
        const int layoutBox =
            std::max(tier == 0 ? ToolbarLayout::kDesignedBoxWidth : tierLayout(tier).boxWidth,
                     usableBoxWidth());
        const int spare = std::max(0, width - arrangementWidth(tier, steps));
        cboHisSearchList->setFixedWidth(std::min(layoutBox, usableBoxWidth() + spare));
    }
    mArrangedFor = width;
    // Placed at once: no control is ever drawn over another.
    pnlSearchMessageBar->layout()->activate();
    layout()->activate();
    mArranging = false;
}

void MainToolbar::logPlaces() {
    QByteArray line = "toolbar arranged for " + QByteArray::number(width()) + " pixels:";
    for (QWidget* panel : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        for (QWidget* c : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!c->isVisible())
                continue;
            const int left = c->mapTo(this, QPoint(0, 0)).x();
            line += ' ' + c->objectName().toUtf8() + ' ' + QByteArray::number(left) + '-' +
                    QByteArray::number(left + c->width() - 1);
        }
    }
    writeLog(LogLevel::Info, "ClientMain", line);
}

QSize MainToolbar::minimumSizeHint() const {
    // Measured when first asked, or the last measure while a change of look waits to be measured.
    if (mArrangementWidths.isEmpty() && mCompactWidth < 0)
        const_cast<MainToolbar*>(this)->arrangementWidth(kTiers - 1, kLastSteps);
    const int width =
        mArrangementWidths.isEmpty() ? mCompactWidth : mArrangementWidths[kTiers - 1][kLastSteps];
    return QSize(width, QWidget::minimumSizeHint().height());
}

void MainToolbar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (event->size().width() != mArrangedFor)
        arrange(event->size().width());
    if (isVisible())
        mSettled.start();
}

void MainToolbar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    mSettled.start();
}

void MainToolbar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) {
        // The widths were measured in another look: measured again once the change is done.
        mArrangementWidths.clear();
        mArrangedFor = -1;
        QTimer::singleShot(0, this, [this] {
            if (mArrangedFor < 0 && width() > 0)
                arrange(width());
        });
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
    return layout()->totalMinimumSize().width();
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
