#include "gui/publish/TfrmUpload.h"
#include "gui/InfoBox.h"

#include "core/GlobalValUtil.h"
#include "core/MiscUtil.h"
#include "gui/DialogHooks.h"
#include "gui/publish/HistoryPopup.h"
#include "gui/publish/PublishBoxes.h"
#include "gui/publish/PublishDraft.h"
#include "gui/publish/PublishRules.h"
#include "gui/publish/PublishTexts.h"
#include "gui/publish/TfrmChoHistories.h"
#include "gui/publish/TfrmUploadRepeatManager.h"
#include "gui/widgets/ComboWidthKeeper.h"
#include "gui/widgets/ElidingLabel.h"
#include "gui/widgets/ScreenFit.h"
#include "webapi/WebNormalAdapter.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int RepeatFlag = 1;  // entry of the permission flags: repeat posts allowed
// The fewest entries the history list shows where a screen has less room.
constexpr int kLeastHistoryRows = 3;
constexpr int CustomTimeType = 99;
constexpr int FirstCountSelection = 2;  // "一共重复 3次"

const QColor kMaroon(0x80, 0, 0);

void setTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
    // Our own colour wins over the application's style sheet.
    widget->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
}

userinfo_tag currentUser() {
    const GlobalValUtil* state = GlobalValUtil::instance();
    return state ? state->mUserInfo.get() : userinfo_tag();
}

template <class T>
T* named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

}  // namespace

TfrmUpload::TfrmUpload(WebNormalAdapter& adapter, QWidget* parent)
    : TfrmUpload(adapter, Options{}, parent) {}

TfrmUpload::TfrmUpload(WebNormalAdapter& adapter, Options options, QWidget* parent)
    : TfrmUpload(*new PublishSession(adapter, std::move(options)), parent) {
    mSession->setParent(this);
    PublishBoxes::raiseFor(*mSession);
}

TfrmUpload::TfrmUpload(PublishSession& session, QWidget* parent)
    : QDialog(parent), mSession(&session), mAdapter(session.adapter()) {
    setWindowTitle(QStringLiteral("发布信息"));
    buildControls();
    FormCreate();
    restoreDraft();
    // Kept as it is typed: the draft outlives the dialog and the program, a crash included.
    connect(txtContent, &QPlainTextEdit::textChanged, this,
            [this] { PublishDraft::keep(txtContent->toPlainText()); });
    connect(mSession, &PublishSession::outcomeChanged, this, &TfrmUpload::onOutcome);
    connect(mSession, &PublishSession::repeatChanged, this, &TfrmUpload::onRepeat);
    connect(mSession, &PublishSession::checking, this, &TfrmUpload::updatePublishButton);
    // An earlier publication still being checked: said at once, and "发布" follows its state.
    if (mSession->check().busy()) {
        lblOutcome->setText(PublishTexts::stillCheckingNote());
        lblOutcome->show();
    } else {
        onRepeat(mSession->repeatState());
    }
    updatePublishButton();
    // The member opens the dialog to write: the keyboard is in the text when it shows.
    txtContent->setFocus();
}

TfrmUpload::~TfrmUpload() = default;

QDateTime TfrmUpload::now() const {
    return mSession->now();
}

void TfrmUpload::buildControls() {
    auto* column = new QVBoxLayout(this);
    column->setSizeConstraint(QLayout::SetFixedSize);
    column->addWidget(buildWarning());
    column->addLayout(buildTypeRow());
    buildContentRows(column);
    column->addLayout(buildRepeatRow());
    column->addLayout(buildCustomRepeatRow());
    column->addLayout(buildButtonRow());
    column->addWidget(buildHistoryPopup());
    connectControls();
}

QLabel* TfrmUpload::buildWarning() {
    lblWarn = named(
        new QLabel(QStringLiteral("注意: 您应保证发布信息内容的真实性，并确保不违背相关的法规。\n"
                                  "      如果不符合以上条件，您可能要负担相应的法律责任。"),
                   this),
        "lblWarn");
    lblWarn->setTextFormat(Qt::PlainText);
    QFont bold = lblWarn->font();
    bold.setBold(true);
    lblWarn->setFont(bold);
    return lblWarn;
}

QHBoxLayout* TfrmUpload::buildTypeRow() {
    auto* typeRow = new QHBoxLayout;
    typeRow->addWidget(named(new QLabel(QStringLiteral("信息类型:"), this), "lblType"));
    auto* kinds = new QButtonGroup(this);
    const auto radio = [&](const char* name, const QString& caption) {
        auto* button = named(new QRadioButton(caption, this), name);
        kinds->addButton(button);
        typeRow->addWidget(button);
        return button;
    };
    rbBox = radio("rbBox", QStringLiteral("拼箱"));
    rbGoods = radio("rbGoods", QStringLiteral("散货"));
    rbRailway = radio("rbRailway", QStringLiteral("铁路"));
    rbRecruit = radio("rbRecruit", QStringLiteral("车聘"));
    rbBlankBox = radio("rbBlankBox", QStringLiteral("飞箱"));
    rbBlankBox->hide();
    typeRow->addStretch();
    btnFillUserinfo = named(new QPushButton(QStringLiteral("补充资料"), this), "btnFillUserinfo");
    btnOnlineAuth = named(new QPushButton(QStringLiteral("在线认证"), this), "btnOnlineAuth");
    typeRow->addWidget(btnFillUserinfo);
    typeRow->addWidget(btnOnlineAuth);
    return typeRow;
}

void TfrmUpload::buildContentRows(QVBoxLayout* column) {
    // The note on a cut text sits beside the memo's caption, where it moves no control.
    auto* contentRow = new QHBoxLayout;
    contentRow->addWidget(named(new QLabel(QStringLiteral("信息内容:"), this), "lblContent"));
    lblLimit = named(new QLabel(this), "lblLimit");
    lblLimit->setTextFormat(Qt::PlainText);
    lblLimit->hide();
    contentRow->addWidget(lblLimit);
    contentRow->addStretch();
    // Where a publish without an answer stands; beside the caption too, moving nothing.
    lblOutcome = named(new ElidingLabel(this), "lblOutcome");
    lblOutcome->setTextFormat(Qt::PlainText);
    lblOutcome->hide();
    contentRow->addWidget(lblOutcome);
    column->addLayout(contentRow);
    txtContent = named(new QPlainTextEdit(this), "txtContent");
    txtContent->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtContent->setFixedHeight(130);
    txtContent->setMinimumWidth(560);
    // Tab moves on to the next control, as in every other field; Ctrl+Tab types a tab.
    txtContent->setTabChangesFocus(true);
    txtContent->installEventFilter(this);
    column->addWidget(txtContent);
}

QHBoxLayout* TfrmUpload::buildRepeatRow() {
    auto* repeatRow = new QHBoxLayout;
    repeatRow->addWidget(named(new QLabel(QStringLiteral("自动重发:"), this), "lblRepeat"));
    cboRepeat = named(new QComboBox(this), "cboRepeat");
    for (const PublishRules::RepeatItem& item : PublishRules::designedIntervalItems())
        cboRepeat->addItem(item.text, item.value);
    cboRepeatCount = named(new QComboBox(this), "cboRepeatCount");
    cboRepeatCount->setMaxVisibleItems(20);
    cboRepeatCount->setMinimumContentsLength(9);
    chkAutoRepeat = named(new QCheckBox(QStringLiteral("记住自动重发设置"), this), "chkAutoRepeat");
    chkKeepRepeat = named(new QCheckBox(QStringLiteral("开启离线重发"), this), "chkKeepRepeat");
    chkKeepRepeat->setToolTip(
        QStringLiteral("选中，关闭Tovan重发信息仍在发布；不选中，关闭Tovan后会删除所有重发信息"));
    repeatRow->addWidget(cboRepeat);
    repeatRow->addWidget(cboRepeatCount);
    repeatRow->addWidget(chkAutoRepeat);
    repeatRow->addWidget(chkKeepRepeat);
    repeatRow->addStretch();
    return repeatRow;
}

QHBoxLayout* TfrmUpload::buildCustomRepeatRow() {
    auto* customRow = new QHBoxLayout;
    chkUserDefine = named(new QCheckBox(QStringLiteral("自定义重发"), this), "chkUserDefine");
    customRow->addWidget(chkUserDefine);
    pnlUserDefine = named(new QWidget(this), "pnlUserDefine");
    auto* custom = new QHBoxLayout(pnlUserDefine);
    custom->setContentsMargins(0, 0, 0, 0);
    custom->addWidget(new QLabel(QStringLiteral("时间间隔"), pnlUserDefine));
    const auto digitsOnly = [](QLineEdit* edit) {
        // The keys accepted: digits and "." (backspace is an edit, not a character).
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), edit));
        edit->setFixedWidth(70);
    };
    editTime = named(new QLineEdit(pnlUserDefine), "editTime");
    digitsOnly(editTime);
    cboTimeUnit = named(new QComboBox(pnlUserDefine), "cboTimeUnit");
    for (const PublishRules::RepeatItem& unit : PublishRules::customUnits(3))
        cboTimeUnit->addItem(unit.text, unit.value);
    editRepeartNum = named(new QLineEdit(pnlUserDefine), "editRepeartNum");
    digitsOnly(editRepeartNum);
    custom->addWidget(editTime);
    custom->addWidget(cboTimeUnit);
    custom->addWidget(editRepeartNum);
    custom->addWidget(new QLabel(QStringLiteral("次数"), pnlUserDefine));
    pnlUserDefine->hide();
    customRow->addWidget(pnlUserDefine);
    customRow->addStretch();
    return customRow;
}

QHBoxLayout* TfrmUpload::buildButtonRow() {
    auto* buttons = new QHBoxLayout;
    btnClear = named(new QPushButton(QStringLiteral("清空"), this), "btnClear");
    btnRM = named(new QPushButton(QStringLiteral("重发管理"), this), "btnRM");
    btnHistories = named(new QPushButton(QStringLiteral("历史记录"), this), "btnHistories");
    btnHistPopup = named(new QPushButton(QStringLiteral("▼"), this), "btnHistPopup");
    btnHistPopup->setFixedWidth(28);
    btnMulti = named(new QPushButton(QStringLiteral("发布"), this), "btnMulti");
    btnMulti->setToolTip(QStringLiteral("发布信息，窗口不关闭，可以连续发布多条信息"));
    // No default button: Enter in a field, a list or a kind never publishes; "发布" itself,
    // focused, does.
    btnCancel = named(new QPushButton(QStringLiteral("关闭"), this), "btnCancel");
    buttons->addWidget(btnClear);
    buttons->addWidget(btnRM);
    buttons->addStretch();
    buttons->addWidget(btnHistories);
    buttons->addWidget(btnHistPopup);
    buttons->addSpacing(12);
    buttons->addWidget(btnMulti);
    buttons->addWidget(btnCancel);
    return buttons;
}

QWidget* TfrmUpload::buildHistoryPopup() {
    mHistory = new HistoryPopup(this);
    pnlPopup = mHistory;
    lstMessage = mHistory->list();
    // The open list comes right after ▼ from the keyboard, before "发布" and "关闭".
    setTabOrder(btnHistPopup, lstMessage);
    setTabOrder(lstMessage, btnMulti);
    // An entry taken with the keyboard leaves it in the list (or on ▼ once the list folds): the
    // memo's undo works from there too.
    lstMessage->installEventFilter(this);
    btnHistPopup->installEventFilter(this);
    return pnlPopup;
}

void TfrmUpload::connectControls() {
    connect(btnMulti, &QPushButton::clicked, this, &TfrmUpload::btnMultiClick);
    connect(btnClear, &QPushButton::clicked, txtContent, &QPlainTextEdit::clear);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHistories, &QPushButton::clicked, this, &TfrmUpload::btnHistoriesClick);
    connect(btnHistPopup, &QPushButton::clicked, this, &TfrmUpload::btnHistPopupClick);
    connect(mHistory, &HistoryPopup::taken, this, &TfrmUpload::takeHistoryPopupEntry);
    connect(btnRM, &QPushButton::clicked, this, &TfrmUpload::btnRMClick);
    connect(btnFillUserinfo, &QPushButton::clicked, this, &TfrmUpload::btnFillUserinfoClick);
    connect(btnOnlineAuth, &QPushButton::clicked, this, &TfrmUpload::btnOnlineAuthClick);
    connect(txtContent, &QPlainTextEdit::textChanged, this, &TfrmUpload::enforceLimit);
    const std::pair<QRadioButton*, int> defaults[] = {
        {rbBox, 0}, {rbGoods, 1}, {rbRailway, 2}, {rbRecruit, 3}};
    for (const auto& [button, index] : defaults) {
        connect(button, &QRadioButton::toggled, this, [index](bool checked) {
            if (MiscUtil* util = MiscUtil::instance(); util && checked)
                util->DefaultUploadTypeIndex = index;
        });
    }
    // The hidden "飞箱" choice has no remembered index of its own: it leaves the default alone.
    connect(cboRepeat, &QComboBox::activated, this, &TfrmUpload::cboRepeatChange);
    connect(cboRepeatCount, &QComboBox::activated, this, [] {
        if (MiscUtil* util = MiscUtil::instance())
            util->ClickAutoRepeatEnable = true;
    });
    connect(chkAutoRepeat, &QCheckBox::toggled, this, [] {
        if (MiscUtil* util = MiscUtil::instance())
            util->ClickAutoRepeatEnable = true;
    });
    connect(chkKeepRepeat, &QCheckBox::toggled, this, [](bool checked) {
        if (MiscUtil* util = MiscUtil::instance()) {
            util->KeepRepeat = checked;
            util->KeepRepeatClick = true;
        }
    });
    connect(chkUserDefine, &QCheckBox::toggled, pnlUserDefine, &QWidget::setVisible);
    ComboWidthKeeper::attach(cboRepeat);
    ComboWidthKeeper::attach(cboTimeUnit);
}

void TfrmUpload::FormCreate() {
    // InitStyles: the warning and the two red buttons keep their own colours.
    setTextColour(lblWarn, kMaroon);
    setTextColour(btnFillUserinfo, Qt::red);
    setTextColour(btnOnlineAuth, Qt::red);
    setTextColour(lblLimit, Qt::red);
    setTextColour(lblOutcome, Qt::red);
    InitPermissionFlags();
    SelectDefaultType();
    InitRepeatOptions();
    InitRoleLimits();
    // The count list is filled when an interval is picked: its room is there from the start, so
    // the controls beside it stay where the member saw them.
    QStringList counts;
    for (const PublishRules::RepeatItem& item : PublishRules::countItems(mFlags))
        counts.append(item.text);
    ComboWidthKeeper::attach(cboRepeatCount, counts);
    mSession->attach();
}

void TfrmUpload::InitPermissionFlags() {
    const userinfo_tag user = currentUser();
    mRole = user.role;
    TextRoutines::SplitPermissionBits(user.permission, mFlags);
}

void TfrmUpload::SelectDefaultType() {
    // Remembered index 1-3: "散货", "铁路", "车聘"; any other value "拼箱".
    const MiscUtil* util = MiscUtil::instance();
    const int index = util ? util->DefaultUploadTypeIndex : 0;
    checkType(index >= 1 && index <= 3 ? index + 1 : 1);
}

void TfrmUpload::FillRepeatCountItems() {
    cboRepeatCount->clear();
    for (const PublishRules::RepeatItem& item : PublishRules::countItems(mFlags))
        cboRepeatCount->addItem(item.text, item.value);
}

void TfrmUpload::InitRepeatOptions() {
    if (!mFlags[RepeatFlag]) {
        cboRepeat->setEnabled(false);
        cboRepeatCount->setEnabled(false);
        chkAutoRepeat->setEnabled(false);
        return;
    }
    cboRepeat->clear();
    for (const PublishRules::RepeatItem& item : PublishRules::intervalItems(mFlags))
        cboRepeat->addItem(item.text, item.value);
    MiscUtil* util = MiscUtil::instance();
    if (util && util->AutoRepeatEnable) {
        const int type = util->GetAutoRepeatType();
        cboRepeat->setCurrentIndex(type <= 0 ? 0 : std::min(type, cboRepeat->count() - 1));
        if (cboRepeatCount->count() == 0)
            FillRepeatCountItems();
        const int times = util->GetAutoRepeatTimes();
        cboRepeatCount->setCurrentIndex(std::clamp(times, 0, cboRepeatCount->count() - 1));
        chkAutoRepeat->setChecked(true);
    } else {
        cboRepeat->setCurrentIndex(0);
    }
    if (util)
        chkKeepRepeat->setChecked(util->KeepRepeat);
}

void TfrmUpload::InitRoleLimits() {
    mLimit = PublishRules::contentLimit(mRole);
    const bool custom = PublishRules::allowsCustomRepeat(mRole);
    chkUserDefine->setVisible(custom);
    if (mRole == 6) {
        cboTimeUnit->clear();
        for (const PublishRules::RepeatItem& unit : PublishRules::customUnits(mRole))
            cboTimeUnit->addItem(unit.text, unit.value);
        cboTimeUnit->setCurrentIndex(0);
    }
    if (const int length = PublishRules::customFieldLength(mRole); length > 0) {
        editTime->setMaxLength(length);
        editRepeartNum->setMaxLength(length);
    }
}

bool TfrmUpload::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == lstMessage || watched == btnHistPopup) &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool undo = key->matches(QKeySequence::Undo);
        if (!undo && !key->matches(QKeySequence::Redo))
            return QDialog::eventFilter(watched, event);
        // The key is the memo's, never a shortcut elsewhere.
        key->accept();
        if (event->type() == QEvent::KeyPress) {
            if (undo)
                txtContent->undo();
            else
                txtContent->redo();
        }
        return true;
    }
    // A typed backslash is dropped. One that arrives otherwise (pasted, from the history) is
    // sent as it stands: the JSON writer escapes it.
    if (watched == txtContent && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->text() == QStringLiteral("\\"))
            return true;
        if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::ControlModifier) {
            txtContent->insertPlainText(QStringLiteral("\t"));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmUpload::keyPressEvent(QKeyEvent* event) {
    // Escape folds the open history list and nothing more: closing the dialog is the next
    // Escape.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier &&
        pnlPopup->isVisible()) {
        const bool inList = pnlPopup->isAncestorOf(focusWidget());
        pnlPopup->hide();
        if (inList)
            btnHistPopup->setFocus();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmUpload::restoreDraft() {
    // The member's own draft, from this run or an earlier one. A text whose publication is still
    // in doubt stays out of the memo, where it would invite the second copy the checks are there
    // to prevent; it comes back once they find it not published.
    const QString kept = PublishDraft::text();
    const PublishCheck& check = mSession->check();
    if (kept.isEmpty() || (check.busy() && PublishDraft::sameText(kept, check.text())))
        return;
    txtContent->setPlainText(kept);
    txtContent->moveCursor(QTextCursor::End);
}

void TfrmUpload::enforceLimit() {
    // The memo's maximum length, counted in UTF-16 units. What does not fit is cut off, and
    // the note says so: a text is never shortened unseen.
    if (mLimiting)
        return;
    const QString text = txtContent->toPlainText();
    if (text.size() <= mLimit) {
        if (lblLimit->isVisible() && text.size() < mLimit)
            lblLimit->hide();
        return;
    }
    int keep = mLimit;
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    mLimiting = true;
    QTextCursor cursor = txtContent->textCursor();
    const int position = std::min(cursor.position(), keep);
    txtContent->setPlainText(text.left(keep));
    cursor = txtContent->textCursor();
    cursor.setPosition(position);
    txtContent->setTextCursor(cursor);
    mLimiting = false;
    lblLimit->setText(QStringLiteral("信息内容最多%1个字，超出的文字没有输入").arg(mLimit));
    lblLimit->show();
}

QList<std::pair<QRadioButton*, int>> TfrmUpload::kindButtons() const {
    return {{rbBox, 1}, {rbGoods, 2}, {rbRailway, 3}, {rbRecruit, 4}, {rbBlankBox, 10}};
}

int TfrmUpload::GetSelectedType() const {
    for (const auto& [button, type] : kindButtons()) {
        if (button->isChecked())
            return type;
    }
    return 1;
}

void TfrmUpload::updatePublishButton() {
    btnMulti->setEnabled(!mSession->check().running());
}

void TfrmUpload::btnMultiClick() {
    if (mSession->check().running())
        return;
    // An earlier text may still be published by a slow service: another goes only when the
    // member means it.
    if (mSession->check().state() == PublishCheck::State::Waiting &&
        !InfoBox::confirm(PublishCheck::publishAnewQuestion()))
        return;
    GlobalValUtil* state = GlobalValUtil::instance();
    const QString content = PublishRules::prepareContent(txtContent->toPlainText());
    mContent = content;
    const QString text = PublishRules::collapseLineBreaks(content);
    if (content.isEmpty()) {
        InfoBox::info(QStringLiteral("发布内容不能为空"));
        txtContent->clear();
        return;
    }
    if (state && !state->mFirstPublish && PublishRules::isTooSoon(now(), state->mLastPublishTime)) {
        InfoBox::info(QStringLiteral("您发布信息太快，发布时间间隔至少为10秒"));
        return;
    }
    if (mFlags[RepeatFlag] && chkUserDefine->isVisible() && chkUserDefine->isChecked()) {
        // A schedule the service cannot take is refused before the message goes out.
        const PublishRules::CustomRepeat repeat = PublishRules::customRepeat(
            mRole, editTime->text(), cboTimeUnit->currentIndex(), editRepeartNum->text());
        if (!repeat.ok) {
            InfoBox::info(repeat.error);
            return;
        }
    }
    const int type = GetSelectedType();
    // Only a text that goes out is the one a success takes out of the memo: a refused "发布"
    // leaves the publication under way as it was.
    mPublishedMemo = txtContent->toPlainText();
    mSession->publish(content, text, type, repeatOrder(), mPublishedMemo);
    setTextColour(lblOutcome, Qt::darkBlue);
    lblOutcome->setText(PublishCheck::postingNote());
    lblOutcome->show();
    // "发布" is disabled until the answer: the keyboard waits in the text, not on "关闭".
    txtContent->setFocus();
    updatePublishButton();
    // The text stays kept until the service has it: a close or the program's end meanwhile loses
    // nothing.
    if (MiscUtil* util = MiscUtil::instance())
        util->AddSelfPost(content, type);
    if (pnlPopup->isVisible())
        mHistory->fill();
}

void TfrmUpload::onOutcome(PublishCheck::Outcome outcome) {
    using Outcome = PublishCheck::Outcome;
    showNote(outcome);
    updatePublishButton();
    if (outcome == Outcome::NotPublished || outcome == Outcome::Unconfirmed ||
        outcome == Outcome::Refused) {
        restoreUnpublished();
        return;
    }
    if (outcome != Outcome::Published && outcome != Outcome::Found)
        return;
    // The memo is emptied of the published text; what the member wrote since stays.
    const QString memo = txtContent->toPlainText();
    const qsizetype published =
        PublishDraft::publishedPart(memo, mPublishedMemo, mSession->check().text());
    if (published == memo.size()) {
        txtContent->clear();
    } else if (published > 0) {
        // He typed on after the published text: that text goes, in one edit, and his cursor
        // stays where it was in what he typed.
        QTextCursor part(txtContent->document());
        part.setPosition(int(published), QTextCursor::KeepAnchor);
        part.removeSelectedText();
    }
}

void TfrmUpload::restoreUnpublished() {
    // Not published, or not known to be: the text is back for the next "发布", as the member
    // typed it, unless he is writing another meanwhile.
    if (!txtContent->toPlainText().trimmed().isEmpty())
        return;
    const QString kept = PublishDraft::text();
    const QString text =
        PublishDraft::sameText(kept, mSession->check().text()) ? kept : mSession->content();
    if (text.isEmpty())
        return;
    txtContent->setPlainText(text);
    txtContent->moveCursor(QTextCursor::End);
}

void TfrmUpload::onRepeat(PublishSession::RepeatState state) {
    // A schedule in order leaves the publish's own note as it is.
    const QString note = PublishTexts::repeatNote(state);
    if (note.isEmpty())
        return;
    setTextColour(lblOutcome, state == PublishSession::RepeatState::Found ? Qt::darkBlue : Qt::red);
    lblOutcome->setText(note);
    lblOutcome->show();
}

void TfrmUpload::showNote(PublishCheck::Outcome outcome) {
    const QString note = PublishCheck::note(outcome);
    // Red while the member must heed it; a found message is good news.
    setTextColour(lblOutcome, outcome == PublishCheck::Outcome::Found ? Qt::darkBlue : Qt::red);
    lblOutcome->setText(note);
    lblOutcome->setVisible(!note.isEmpty());
}

int TfrmUpload::GetRepeatSeconds() const {
    return PublishRules::numberInText(cboRepeat->currentText()) * 60;
}

int TfrmUpload::GetRepeatTimes() const {
    return PublishRules::numberInText(cboRepeatCount->currentText());
}

PublishSession::RepeatOrder TfrmUpload::repeatOrder() const {
    PublishSession::RepeatOrder order;
    const bool custom = chkUserDefine->isVisible() && chkUserDefine->isChecked();
    const bool listed = cboRepeat->currentIndex() > 0 && cboRepeatCount->currentIndex() >= 0;
    order.wanted = mFlags[RepeatFlag] && (custom || listed);
    if (!order.wanted)
        return order;
    if (custom) {
        const PublishRules::CustomRepeat repeat = PublishRules::customRepeat(
            mRole, editTime->text(), cboTimeUnit->currentIndex(), editRepeartNum->text());
        if (repeat.ok) {
            order.interval = repeat.interval;
            order.times = repeat.times;
        }
        order.timeType = CustomTimeType;
    } else {
        order.interval = GetRepeatSeconds();
        order.times = GetRepeatTimes();
        order.timeType = cboRepeat->currentIndex();
    }
    return order;
}

void TfrmUpload::cboRepeatChange(int index) {
    if (MiscUtil* util = MiscUtil::instance())
        util->ClickAutoRepeatEnable = true;
    if (index == 0) {
        cboRepeatCount->clear();
    } else if (cboRepeatCount->count() == 0) {
        FillRepeatCountItems();
        cboRepeatCount->setCurrentIndex(FirstCountSelection);
    }
}

void TfrmUpload::done(int result) {
    // What the member typed is kept as it is typed (PublishDraft) and waits for the next opening.
    // FormClose: the remembered auto-repeat settings.
    if (MiscUtil* util = MiscUtil::instance()) {
        if (chkAutoRepeat->isChecked())
            util->SetAutoRepeat(true, cboRepeat->currentIndex(), cboRepeatCount->currentIndex());
        else
            util->SetAutoRepeat(false, 0, -1);
    }
    QDialog::done(result);
}

int TfrmUpload::exec() {
    const QPointer<TfrmUpload> self(this);
    setResult(0);
    setWindowModality(Qt::ApplicationModal);
    QEventLoop run;
    connect(this, &QDialog::finished, &run, &QEventLoop::quit);
    connect(this, &QObject::destroyed, &run, &QEventLoop::quit);
    show();
    run.exec(QEventLoop::DialogExec);
    return self ? result() : int(Rejected);
}

void TfrmUpload::checkType(int type) {
    for (const auto& [button, kind] : kindButtons()) {
        if (kind == type)
            button->setChecked(true);
    }
}

void TfrmUpload::btnHistoriesClick() {
    TfrmChoHistories picker(this);
    if (picker.exec() != QDialog::Accepted)
        return;
    // The entry keeps its kind, 飞箱 included, under the same rule as the pop-up's entries.
    const GlobalValUtil* state = GlobalValUtil::instance();
    const QString refusal = PublishRules::historyKindRefusal(
        state ? state->GetPublishKindRule() : 0, PublishRules::categoryLabel(picker.chosenKind()));
    if (!refusal.isEmpty()) {
        InfoBox::info(refusal);
        return;
    }
    takeHistoryEntry(picker.chosenKind(), picker.chosenContent());
}

void TfrmUpload::takeHistoryEntry(int type, const QString& content) {
    checkType(type);
    // One edit of the memo, so one undo gives back what the member had typed. Cut to the limit
    // here, as one edit too.
    QString text = content;
    if (text.size() > mLimit) {
        int keep = mLimit;
        if (keep > 0 && text.at(keep - 1).isHighSurrogate())
            --keep;
        text.truncate(keep);
    }
    // The same entry taken again is no edit: one undo still gives back what was typed.
    if (txtContent->toPlainText() == text)
        return;
    QTextCursor cursor(txtContent->document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
    cursor.endEditBlock();
    txtContent->setTextCursor(cursor);
}

void TfrmUpload::btnHistPopupClick() {
    if (pnlPopup->isVisible()) {
        // Folded from the keyboard or the mouse: the keyboard stays with ▼, never in a hidden list.
        const bool inList = pnlPopup->isAncestorOf(focusWidget());
        pnlPopup->hide();
        if (inList)
            btnHistPopup->setFocus();
        return;
    }
    mHistory->fill();
    fitHistoryList();
    mHistory->openWithKeyboard();
}

void TfrmUpload::fitHistoryList() {
    // The list opens below the dialog's rows, as tall as designed where the screen has room for
    // it; shorter, down to a few entries, where it has not (a small screen, large letters). The
    // screen fit then keeps the grown dialog on the screen, and puts it back as it folds.
    const int row = std::max(lstMessage->sizeHintForRow(0), lstMessage->fontMetrics().height());
    const int least = kLeastHistoryRows * row + 2 * lstMessage->frameWidth();
    const int title = pnlPopup->sizeHint().height() - lstMessage->maximumHeight();
    const int above = height() + std::max(0, layout()->spacing()) + title;
    const int room = ScreenFit::room(this).height() - above;
    lstMessage->setFixedHeight(
        std::clamp(room, std::min(least, HistoryPopup::kListHeight), HistoryPopup::kListHeight));
}

void TfrmUpload::takeHistoryPopupEntry(const QString& entry) {
    QString label;
    QString content;
    if (!PublishRules::splitHistoryEntry(entry, label, content))
        return;
    const GlobalValUtil* state = GlobalValUtil::instance();
    const QString refusal =
        PublishRules::historyKindRefusal(state ? state->GetPublishKindRule() : 0, label);
    if (!refusal.isEmpty()) {
        InfoBox::info(refusal);
        return;
    }
    takeHistoryEntry(PublishRules::typeOfLabel(label), content);
}

void TfrmUpload::btnFillUserinfoClick() {
    const GlobalValUtil* state = GlobalValUtil::instance();
    if (state && state->mProfileFilled) {
        InfoBox::info(QStringLiteral("您已经补登过资料，需要重新登录才能再次操作"));
        return;
    }
    if (const auto& hook = DialogHooks::instance().fillUserInfo)
        hook(this);
}

void TfrmUpload::btnOnlineAuthClick() {
    if (const auto& hook = DialogHooks::instance().onlineCertification)
        hook(this);
}

void TfrmUpload::btnRMClick() {
    TfrmUploadRepeatManager manager(mAdapter, currentUser().userid, this);
    manager.exec();
}
