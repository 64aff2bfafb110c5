/*
 * Lets a member fill in profile fields left blank: each field shows its current value locked, or
 * opens empty when ProfileFillRules::isOpen says so. On submit, readInput packs each field's text
 * with whether it was open. ProfileFillRules::read turns that and the current member record into
 * an error, a change count and the request parameters, which the adapter sends. The reply comes
 * back as MSG_UPDATE_USERINFO_RESULT through the MessageReceiver. mSending ties the send to that
 * reply and blocks a second submit in between.
 */
#include "gui/account/TfrmFillUserinfo.h"
#include "gui/InfoBox.h"

#include "core/GlobalValUtil.h"
#include "core/Log.h"
#include "core/Messages.h"
#include "gui/account/LimitedTextEdit.h"
#include "gui/account/MobilePhoneRows.h"
#include "gui/account/RadioGroup.h"
#include "gui/widgets/ChineseFonts.h"
#include "gui/widgets/MessageReceiver.h"
#include "platform/MessageEvent.h"
#include "webapi/WebNormalAdapter.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QByteArray kTag = QByteArrayLiteral("LOG_ACCOUNT");
constexpr int EditWidth = 150;

// Without the global state the form starts from an empty record, so every field is judged by
// isOpen on an empty value.
userinfo_tag currentMember() {
    const GlobalValUtil* state = GlobalValUtil::instance();
    return state ? state->mUserInfo.get() : userinfo_tag();
}

// Shows the member's current value locked, or leaves the field open and empty.
void showCurrent(QLineEdit* edit, const QString& value) {
    // An open field is cleared and left editable; a closed one shows the stored value and is
    // disabled. readInput later reports that enabled flag back to the rules.
    const bool open = ProfileFillRules::isOpen(value);
    edit->setText(open ? QString() : value);
    edit->setEnabled(open);
}

void showCurrent(QTextEdit* edit, const QString& value) {
    const bool open = ProfileFillRules::isOpen(value);
    edit->setPlainText(open ? QString() : value);
    edit->setEnabled(open);
}

void selectShift(RadioGroup* group, int code) {
    // A code with no position gives a negative index, which leaves the group's current choice as
    // it is.
    const int index = ProfileFillRules::shiftIndexOf(code);
    if (index >= 0)
        group->setItemIndex(index);
}

}  // namespace

TfrmFillUserinfo::TfrmFillUserinfo(WebNormalAdapter& adapter, QWidget* parent)
    : QDialog(parent), mAdapter(adapter) {
    setObjectName(QStringLiteral("frmFillUserinfo"));
    setWindowTitle(QStringLiteral("补登资料"));
    setFixedSize(478, 427);
    // The widgets come first, because FormCreate below styles and fills them.
    buildForm();

    // The receiver has to exist before FormCreate, which registers its handle with the adapter.
    mReceiver = new MessageReceiver(this);
    mReceiver->on(MSG_UPDATE_USERINFO_RESULT, [this](const MessageEvent& m) { OnUpdateResult(m); });

    FormCreate();
}

void TfrmFillUserinfo::buildForm() {
    setFont(ChineseFonts::songPixels(12));
    buildFields();
    buildNotes();
    buildButtons();
    // The grid is built after the other builders because it places the widgets they created.
    QGridLayout* grid = buildGrid();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnConfirm);
    buttons->addSpacing(40);
    buttons->addWidget(btnClose);
    buttons->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 14, 20, 14);
    layout->addWidget(lblNotify);
    layout->addSpacing(6);
    layout->addLayout(grid);
    layout->addWidget(lblHints);
    layout->addStretch();
    layout->addLayout(buttons);
}

void TfrmFillUserinfo::buildFields() {
    auto edit = [this](const char* name, int maxLength) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaxLength(maxLength);
        e->setFixedWidth(EditWidth);
        return e;
    };
    auto textBox = [this](const char* name) {
        auto* box = new LimitedTextEdit(ProfileFillRules::TextLimit, this);
        box->setObjectName(QString::fromLatin1(name));
        box->setFixedHeight(48);
        return box;
    };

    rgType = new RadioGroup({QStringLiteral("企业"), QStringLiteral("个人")}, this);
    rgType->setObjectName(QStringLiteral("rgType"));
    // Starts on "企业"; FormCreate then selects the member's own type.
    rgType->setItemIndex(0);
    edtTel = edit("edtTel", 15);
    // Starts disabled; showCurrent decides afterwards whether it opens.
    edtTel->setEnabled(false);
    edtTelExt = edit("edtTelExt", 15);
    mMobiles = MobilePhoneRows::create(this, EditWidth);
    redtRefundRule = textBox("redtRefundRule");
    redtBalanceCycle = textBox("redtBalanceCycle");
}

void TfrmFillUserinfo::buildNotes() {
    lblNotify = new QLabel(
        QStringLiteral("请注意：只能补登未填写的栏位，并且一经填写不能再自行更改"), this);
    lblNotify->setObjectName(QStringLiteral("lblNotify"));
    lblNotify->setTextFormat(Qt::PlainText);
    lblNotify->setWordWrap(true);
    lblHints = new QLabel(this);
    lblHints->setObjectName(QStringLiteral("lblHints"));
    lblHints->setTextFormat(Qt::PlainText);
    lblHints->setWordWrap(true);
}

void TfrmFillUserinfo::buildButtons() {
    btnConfirm = new QPushButton(QStringLiteral("提交"), this);
    btnConfirm->setObjectName(QStringLiteral("btnConfirm"));
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    connect(btnConfirm, &QPushButton::clicked, this, &TfrmFillUserinfo::btnConfirmClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

// A label and its field per row; a mobile number has its shifts beside it.
QGridLayout* TfrmFillUserinfo::buildGrid() {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    int row = 0;
    // Captures `row` by reference, so each call fills the next row. Without a side widget the
    // control spans columns 1 and 2.
    auto addRow = [&](const char* label, QWidget* control, QWidget* beside = nullptr) {
        auto* caption = new QLabel(QString::fromUtf8(label), this);
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(caption, row, 0);
        if (beside) {
            grid->addWidget(control, row, 1);
            grid->addWidget(beside, row, 2);
        } else {
            grid->addWidget(control, row, 1, 1, 2);
        }
        ++row;
    };
    addRow("用户类型", rgType);
    addRow("座机1", edtTel);
    addRow("座机2", edtTelExt);
    for (int i = 0; i < MobilePhoneRows::Count; ++i)
        addRow("手机号码", mMobiles.number[i], mMobiles.shift[i]);
    addRow("退单制度(相互)", redtRefundRule);
    addRow("结算制度", redtBalanceCycle);
    // Column 2 takes the spare width, so the fixed-width fields keep their size.
    grid->setColumnStretch(2, 1);
    return grid;
}

void TfrmFillUserinfo::FormCreate() {
    // The notes keep their red whatever the application's style sheet says.
    const QString red = QStringLiteral("QLabel { color: #FF0000; }");
    lblNotify->setStyleSheet(red);
    lblHints->setStyleSheet(red);
    // Registers this form's receiver for fill-userinfo replies before anything can be sent.
    mAdapter.setReceiver(WebNormalAdapter::Receiver::FillUserinfo, mReceiver->handle());

    const userinfo_tag user = currentMember();
    rgType->setItemIndex(ProfileFillRules::typeIndexOf(user.usertype));
    showCurrent(edtTel, user.telephone);
    showCurrent(edtTelExt, user.telephone2);
    showCurrent(mMobiles.number[0], user.cellphone);
    selectShift(mMobiles.shift[0], user.mphone1Type);
    showCurrent(mMobiles.number[1], user.mobilephone2);
    selectShift(mMobiles.shift[1], user.mphone2Type);
    showCurrent(mMobiles.number[2], user.mobilephone3);
    selectShift(mMobiles.shift[2], user.mphone3Type);
    showCurrent(redtRefundRule, user.refundRule);
    showCurrent(redtBalanceCycle, user.balanceCycle);
}

ProfileFillRules::Input TfrmFillUserinfo::readInput() const {
    auto field = [](const QLineEdit* e) {
        // The enabled flag tells the rules whether the field was open for filling.
        return ProfileFillRules::Field{e->text(), e->isEnabled()};
    };
    auto textField = [](const QTextEdit* e) {
        return ProfileFillRules::Field{e->toPlainText(), e->isEnabled()};
    };
    ProfileFillRules::Input in;
    in.typeIndex = rgType->itemIndex();
    in.tel = field(edtTel);
    in.telExt = field(edtTelExt);
    in.mobile = field(mMobiles.number[0]);
    in.shift1Index = mMobiles.shift[0]->itemIndex();
    in.mobile2 = field(mMobiles.number[1]);
    in.shift2Index = mMobiles.shift[1]->itemIndex();
    in.mobile3 = field(mMobiles.number[2]);
    in.shift3Index = mMobiles.shift[2]->itemIndex();
    in.refundRule = textField(redtRefundRule);
    in.balanceCycle = textField(redtBalanceCycle);
    return in;
}

void TfrmFillUserinfo::btnConfirmClick() {
    // A second click while a request is out does nothing, even if the button is somehow still
    // enabled.
    if (mSending)
        return;
    const ProfileFillRules::Outcome outcome = ProfileFillRules::read(readInput(), currentMember());
    // Stored before the checks, so it holds the latest count even when reading fails.
    changeCount = outcome.changeCount;
    if (!outcome.error.isEmpty()) {
        InfoBox::info(outcome.error);
        // Focus moves to the widget whose object name fieldNames gives for the failing field; if
        // no such widget is found, focus stays put.
        if (auto* field =
                findChild<QWidget*>(ProfileFillRules::fieldNames().value(outcome.errorField)))
            field->setFocus();
        return;
    }
    // There is nothing to send when no open field was filled in.
    if (changeCount == 0) {
        InfoBox::info(ProfileFillRules::MsgNothingChanged);
        return;
    }
    if (!InfoBox::confirm(ProfileFillRules::MsgConfirm))
        return;
    // The hint is cleared, and setSending then shows its waiting text before the request leaves.
    lblHints->clear();
    setSending(true);
    mAdapter.UpdateUserinfo(outcome.para);
}

void TfrmFillUserinfo::OnUpdateResult(const MessageEvent& message) {
    // A result that arrives with no send pending is ignored.
    if (!mSending)
        return;
    setSending(false);
    // The status comes in wParam, and 0 means success.
    const int status = int(qintptr(message.wParam));
    if (status != 0) {
        // The failure itself has been reported; the fields stay as typed for another try.
        writeLog(LogLevel::Warn, kTag,
                 "profile update refused, status " + QByteArray::number(status));
        lblHints->setText(ProfileFillRules::MsgFailed);
        return;
    }
    // Marks the profile as filled in the global state, when there is one, before the dialog
    // closes.
    if (GlobalValUtil* state = GlobalValUtil::instance())
        state->mProfileFilled = true;
    // The dialog closes before the done message appears.
    accept();
    InfoBox::info(ProfileFillRules::MsgDone);
}

void TfrmFillUserinfo::setSending(bool sending) {
    mSending = sending;
    btnConfirm->setEnabled(!sending);
    // Only the sending state writes a hint; leaving it keeps whatever hint is set next.
    if (sending)
        lblHints->setText(QStringLiteral("正在提交，请稍候……"));
}
