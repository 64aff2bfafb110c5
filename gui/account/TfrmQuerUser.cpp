/*
 * Looks a member up by the text typed and shows the answer in locked fields. The dialog points the
 * adapter's QuerUser results at its receiver, sends a lookup when the button is clicked or Enter
 * is pressed, after checking the text through ProfileRules, and fills the fields when
 * MSG_GET_USER_DATA_RESULT arrives with status 0. Each query clears the previous answer before it
 * is sent, so a failed or unanswered query leaves the fields empty. The data itself is read from
 * the adapter's userDataRequest, not from the message. A not-found status shows in lblQueryHint,
 * and any other failure opens an info box.
 */
#include "gui/account/TfrmQuerUser.h"
#include "gui/InfoBox.h"

#include "core/Messages.h"
#include "gui/account/ProfileRules.h"
#include "gui/widgets/ChineseFonts.h"
#include "gui/widgets/MessageReceiver.h"
#include "platform/MessageEvent.h"
#include "webapi/WebNormalAdapter.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// Plain text format keeps the label text from being read as rich-text markup.
QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

TfrmQuerUser::TfrmQuerUser(WebNormalAdapter& adapter, QWidget* parent)
    : QDialog(parent), mAdapter(adapter) {
    setObjectName(QStringLiteral("frmQuerUser"));
    setWindowTitle(QStringLiteral("查询用户资料"));
    setFixedSize(535, 588);
    // Set before any child is built, so every child takes Song 13 px unless it sets its own font.
    setFont(ChineseFonts::songPixels(13));

    QFrame* pnlQuery = buildQueryPanel();
    QFrame* pnlUserinfo = buildResultPanel();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(pnlQuery);
    layout->addWidget(pnlUserinfo, 1);

    mReceiver = new MessageReceiver(this);
    mReceiver->on(MSG_GET_USER_DATA_RESULT, [this](const MessageEvent& m) { OnUserDataResult(m); });

    FormCreate();
}

// The query: the note, the number typed and its button, the short answer.
QFrame* TfrmQuerUser::buildQueryPanel() {
    auto* pnlQuery = new QFrame(this);
    pnlQuery->setObjectName(QStringLiteral("pnlQuery"));
    pnlQuery->setFrameShape(QFrame::StyledPanel);
    lblWarn = plainLabel(QStringLiteral("说明：请输入5位用户编号、8位固话或者11位手机进行查询"),
                         pnlQuery);
    lblWarn->setObjectName(QStringLiteral("lblWarn"));
    // A bold copy of the dialog font, for the note only.
    QFont bold = font();
    bold.setBold(true);
    lblWarn->setFont(bold);
    edtQuery = new QLineEdit(pnlQuery);
    edtQuery->setObjectName(QStringLiteral("edtQuery"));
    // The 18-character cap only bounds typing; whether the text is a valid query is decided by
    // ProfileRules::IsValidQuery at click time.
    edtQuery->setMaxLength(18);
    btnQuery = new QPushButton(QStringLiteral("查询"), pnlQuery);
    btnQuery->setObjectName(QStringLiteral("btnQuery"));
    // It starts out holding its own name; FormCreate clears it before the dialog is shown.
    lblQueryHint = plainLabel(QStringLiteral("lblQueryHint"), pnlQuery);
    lblQueryHint->setObjectName(QStringLiteral("lblQueryHint"));
    connect(btnQuery, &QPushButton::clicked, this, &TfrmQuerUser::btnQueryClick);
    // Enter in the box and the button both run the same check and query.
    connect(edtQuery, &QLineEdit::returnPressed, this, &TfrmQuerUser::btnQueryClick);

    auto* queryGrid = new QGridLayout(pnlQuery);
    queryGrid->setContentsMargins(16, 12, 16, 12);
    queryGrid->setVerticalSpacing(12);
    queryGrid->addWidget(lblWarn, 0, 0, 1, 3);
    queryGrid->addWidget(plainLabel(QStringLiteral("编号、手机或座机："), pnlQuery), 1, 0);
    queryGrid->addWidget(edtQuery, 1, 1);
    queryGrid->addWidget(btnQuery, 1, 2);
    queryGrid->addWidget(plainLabel(QStringLiteral("查询结果："), pnlQuery), 2, 0);
    queryGrid->addWidget(lblQueryHint, 2, 1, 1, 2);
    queryGrid->setColumnStretch(1, 1);
    return pnlQuery;
}

// The member found, in locked fields.
QFrame* TfrmQuerUser::buildResultPanel() {
    auto* pnlUserinfo = new QFrame(this);
    pnlUserinfo->setObjectName(QStringLiteral("pnlUserinfo"));
    pnlUserinfo->setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(pnlUserinfo);
    grid->setContentsMargins(16, 12, 16, 12);
    grid->setVerticalSpacing(10);
    int row = 0;
    // row is captured by reference, so each call takes the next row; the order of the calls below
    // is the order on screen.
    auto field = [&](const char* prompt, const char* name) {
        auto* edit = new QLineEdit(pnlUserinfo);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setReadOnly(true);
        // Disabled as well as read-only, so the fields take no focus; the style sheet below keeps
        // their text dark.
        edit->setEnabled(false);
        grid->addWidget(plainLabel(QString::fromUtf8(prompt), pnlUserinfo), row, 0, Qt::AlignRight);
        grid->addWidget(edit, row++, 1);
        return edit;
    };
    auto textField = [&](const char* prompt, const char* name) {
        auto* edit = new QTextEdit(pnlUserinfo);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setAcceptRichText(false);
        edit->setReadOnly(true);
        edit->setEnabled(false);
        edit->setFixedHeight(64);
        grid->addWidget(plainLabel(QString::fromUtf8(prompt), pnlUserinfo), row, 0,
                        Qt::AlignRight | Qt::AlignTop);
        grid->addWidget(edit, row++, 1);
        return edit;
    };
    edtUserCode = field("用户编号：", "edtUserCode");
    edtTel = field("座机1：", "edtTel");
    edtTelExt = field("座机2：", "edtTelExt");
    edtMobileNo = field("手机号码1：", "edtMobileNo");
    edtMobileNo2 = field("手机号码2：", "edtMobileNo2");
    edtMobileNo3 = field("手机号码3：", "edtMobileNo3");
    edtAddr = field("地址：", "edtAddr");
    redtRefundRule = textField("退单制度(相互)：", "redtRefundRule");
    redtBalanceCycle = textField("结算制度：", "redtBalanceCycle");
    grid->setColumnStretch(1, 1);
    // The answer stays readable in its locked fields.
    pnlUserinfo->setStyleSheet(
        QStringLiteral("QLineEdit:disabled, QTextEdit:disabled { color: #202020; }"));
    return pnlUserinfo;
}

void TfrmQuerUser::FormCreate() {
    // Query results go to this receiver; this has to happen before the first GetUserData, which
    // only a click or Enter can send.
    mAdapter.setReceiver(WebNormalAdapter::Receiver::QuerUser, mReceiver->handle());
    lblQueryHint->clear();
    // Red for the found/not-found hint, dark red for the instructions above.
    lblQueryHint->setStyleSheet(QStringLiteral("QLabel { color: #FF0000; }"));
    lblWarn->setStyleSheet(QStringLiteral("QLabel { color: #800000; }"));
}

void TfrmQuerUser::btnQueryClick() {
    // Trimmed first, so "  12345 " is sent as "12345" and a box of spaces counts as empty.
    const QString text = edtQuery->text().trimmed();
    if (text.isEmpty()) {
        InfoBox::info(ProfileRules::MsgQueryEmpty);
        // After either message the box is emptied for a fresh entry, and no request is sent.
        edtQuery->clear();
        return;
    }
    if (!ProfileRules::IsValidQuery(text)) {
        InfoBox::info(ProfileRules::MsgQueryInvalid);
        edtQuery->clear();
        return;
    }
    // Cleared before sending so an earlier member's data never stands beside a new query; the
    // second argument 1 is passed as it stands.
    ClearResult();
    mAdapter.GetUserData(text, 1);
}

void TfrmQuerUser::ClearResult() {
    lblQueryHint->clear();
    for (QLineEdit* edit :
         {edtUserCode, edtTel, edtTelExt, edtMobileNo, edtMobileNo2, edtMobileNo3, edtAddr})
        edit->clear();
    redtRefundRule->clear();
    redtBalanceCycle->clear();
}

void TfrmQuerUser::OnUserDataResult(const MessageEvent& message) {
    // wParam carries the status; only 0 leads to the fields being filled.
    const int status = int(qintptr(message.wParam));
    if (status == ProfileRules::StatusNoSuchMember) {
        // Not found shows only in the hint line; the fields were already cleared by btnQueryClick.
        lblQueryHint->setText(ProfileRules::QueryNotFound);
        return;
    }
    if (status != 0) {
        InfoBox::info(ProfileRules::MsgQueryFailed);
        return;
    }
    // Read only on success; the adapter holds the data, and it is copied into the widgets at once.
    const CUserData& user = mAdapter.userDataRequest().mUserData;
    lblQueryHint->setText(ProfileRules::QueryFound);
    // userCode is numeric and is turned into text here.
    edtUserCode->setText(QString::number(user.userCode));
    edtTel->setText(user.telephone);
    edtTelExt->setText(user.telephone2);
    edtMobileNo->setText(user.cellphone);
    edtMobileNo2->setText(user.mobilephone2);
    edtMobileNo3->setText(user.mobilephone3);
    edtAddr->setText(user.addr);
    redtRefundRule->setPlainText(user.refundRule);
    redtBalanceCycle->setPlainText(user.balanceCycle);
}
