/*
 * Shows one message in detail. It is the row's text with a status prefix, the poster's contact
 * data, the trading rules and the message's links, and it offers status changes and a type change
 * to privileged members. The constructor builds the panels and runs FormCreate, which registers
 * the receiver for contact and update results. At the first show, FormShow fills what the row
 * gives (ShowRow) and asks for the poster's contact, and OnContactResult fills the rest. The "成交"
 * and "删除" links and "变更类型" send UpdateData, and OnUpdateResult accepts only the answer this
 * dialog waits for. mPosterId is set in FormShow; the buttons use it.
 */
#include "gui/publish/TfrmShowInfo.h"
#include "gui/InfoBox.h"

#include "core/GlobalValUtil.h"
#include "core/Messages.h"
#include "core/MiscUtil.h"
#include "gui/DialogHooks.h"
#include "gui/publish/DetailRules.h"
#include "gui/publish/TfrmUploadPermisson.h"
#include "gui/publish/TfrmUploadRepeatManager.h"
#include "gui/widgets/CaptionStrip.h"
#include "gui/widgets/ChineseFonts.h"
#include "gui/widgets/ClickableLabel.h"
#include "gui/widgets/ComboWidthKeeper.h"
#include "gui/widgets/MessageReceiver.h"
#include "platform/MessageEvent.h"
#include "webapi/WebNormalAdapter.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// The action codes UpdateData receives: deal and delete from the links, type change from its
// button.
constexpr int ActionDeal = 1;
constexpr int ActionDelete = 2;
constexpr int ActionChangeType = 3;

const QColor kHeadBackground(0xBF, 0xCD, 0xDB);  // the inactive caption colour

userinfo_tag currentUser() {
    // Without the global state, an empty user record is used.
    const GlobalValUtil* state = GlobalValUtil::instance();
    return state ? state->mUserInfo.get() : userinfo_tag();
}

// Never bold, whatever the panel around it says.
QFont songti(int pixels) {
    QFont font = ChineseFonts::songPixels(pixels);
    font.setBold(false);
    return font;
}

// A label with colours and font of its own: plain text, kept under the style sheet.
template <class Label>
Label* valueLabel(QWidget* parent, const char* name, const QString& css) {
    auto* label = new Label(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(css);
    return label;
}

QLabel* caption(QWidget* parent, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setFont(songti(13));
    return label;
}

// A styled frame with an optional bold head strip over `body`; an empty head leaves the strip out.
QWidget* panel(QWidget* parent, const char* name, const QString& head, QLayout* body) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(4);
    if (!head.isEmpty()) {
        auto* title = new QLabel(head, frame);
        title->setAutoFillBackground(true);
        title->setStyleSheet(QStringLiteral("background: %1; font-weight: bold; padding: 2px;")
                                 .arg(kHeadBackground.name()));
        column->addWidget(title);
    }
    // The body's margins are set here, replacing any the caller gave, so every panel's content is
    // inset 8 pixels left and right.
    body->setContentsMargins(8, 0, 8, 0);
    column->addLayout(body);
    return frame;
}

const QString kRedBold = QStringLiteral("color: red; font-weight: bold;");
const QString kBlueBold = QStringLiteral("color: blue; font-weight: bold;");
const QString kLink = QStringLiteral("color: blue; text-decoration: underline;");

}  // namespace

TfrmShowInfo::TfrmShowInfo(WebNormalAdapter& adapter, std::optional<postinfo2_tag> post,
                           QWidget* parent)
    : QDialog(parent), mAdapter(adapter), mPost(std::move(post)) {
    setWindowTitle(QStringLiteral("查看信息"));
    setFixedSize(762, 560);
    // The window colour of the form, also under the program's style sheet.
    setObjectName(QStringLiteral("frmShowInfo"));
    setStyleSheet(QStringLiteral("QDialog#frmShowInfo { background: white; }"));
    buildControls();
    FormCreate();
}

QWidget* TfrmShowInfo::buildContentPanel() {
    auto* content = new QVBoxLayout;
    redtContent = new QTextEdit(this);
    redtContent->setObjectName(QStringLiteral("redtContent"));
    redtContent->setReadOnly(true);
    // Only plain text goes in; the status prefix gets its red bold through a text cursor in
    // ShowRow.
    redtContent->setAcceptRichText(false);
    redtContent->setFont(songti(16));
    redtContent->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    content->addWidget(redtContent);
    return panel(this, "pnlContent", QStringLiteral(" 信息内容"), content);
}

QWidget* TfrmShowInfo::buildContactPanel() {
    auto* contact = new QGridLayout;
    lblUserid = valueLabel<QLabel>(this, "lblUserid", kRedBold);
    lblLevel = valueLabel<QLabel>(this, "lblLevel", kRedBold);
    lblAuth = valueLabel<QLabel>(this, "lblAuth", kRedBold);
    lblPromise = valueLabel<QLabel>(this, "lblPromise", kRedBold);
    lblPhone = valueLabel<QLabel>(this, "lblPhone", kBlueBold);
    lblMobilephone = valueLabel<QLabel>(this, "lblMobilephone", kBlueBold);
    contact->addWidget(caption(this, QStringLiteral("用户编号：")), 0, 0);
    contact->addWidget(lblUserid, 0, 1);
    contact->addWidget(caption(this, QStringLiteral("等级：")), 0, 2);
    contact->addWidget(lblLevel, 0, 3);
    contact->addWidget(caption(this, QStringLiteral("验证状况：")), 1, 0);
    contact->addWidget(lblAuth, 1, 1);
    contact->addWidget(caption(this, QStringLiteral("承诺书：")), 1, 2);
    contact->addWidget(lblPromise, 1, 3);
    contact->addWidget(caption(this, QStringLiteral("座机：")), 2, 0);
    contact->addWidget(lblPhone, 2, 1, 1, 3);
    contact->addWidget(caption(this, QStringLiteral("手机：")), 3, 0);
    contact->addWidget(lblMobilephone, 3, 1, 1, 3);
    // Hidden until FormShow; then it spans the whole row with the loading or failure text.
    lblContactState =
        valueLabel<QLabel>(this, "lblContactState", QStringLiteral("color: #800000;"));
    lblContactState->hide();
    contact->addWidget(lblContactState, 4, 0, 1, 4);
    contact->setColumnStretch(1, 1);
    contact->setColumnStretch(3, 1);
    return panel(this, "pnlContact", QStringLiteral("用户资料"), contact);
}

QWidget* TfrmShowInfo::buildOrderPanel() {
    auto* order = new QGridLayout;
    lblRefundRule = valueLabel<QLabel>(this, "lblRefundRule", kBlueBold);
    lblBalanceCycle = valueLabel<QLabel>(this, "lblBalanceCycle", kBlueBold);
    for (QLabel* label : {lblRefundRule, lblBalanceCycle}) {
        label->setWordWrap(true);
        // Long rules wrap within 610 pixels, which keeps them inside the fixed-size window.
        label->setMaximumWidth(610);
    }
    order->addWidget(caption(this, QStringLiteral("退单制度:(相互)")), 0, 0, Qt::AlignTop);
    order->addWidget(lblRefundRule, 0, 1);
    order->addWidget(caption(this, QStringLiteral("结算制度:")), 1, 0, Qt::AlignTop);
    order->addWidget(lblBalanceCycle, 1, 1);
    order->setColumnStretch(1, 1);
    return panel(this, "pnlOrder", QStringLiteral("交易制度"), order);
}

QWidget* TfrmShowInfo::buildMessagePanel() {
    auto* msg = new QHBoxLayout;
    DealSText = valueLabel<ClickableLabel>(this, "DealSText", kLink);
    DealSText->setText(QStringLiteral("成交"));
    DelSText = valueLabel<ClickableLabel>(this, "DelSText", kLink);
    DelSText->setText(QStringLiteral("删除"));
    CaptionSText = valueLabel<ClickableLabel>(this, "CaptionSText", kLink);
    TimeSText = valueLabel<QLabel>(this, "TimeSText", QString());
    TimeSText->setText(QStringLiteral("发布时间"));
    msg->addWidget(DealSText);
    msg->addWidget(DelSText);
    msg->addSpacing(16);
    msg->addWidget(caption(this, QStringLiteral("信息来源:")));
    msg->addWidget(CaptionSText);
    msg->addStretch();
    msg->addWidget(TimeSText);
    return panel(this, "pnlMsg", QStringLiteral(" 相关信息"), msg);
}

QHBoxLayout* TfrmShowInfo::buildToolRow() {
    auto* tools = new QHBoxLayout;
    tools->setContentsMargins(8, 0, 8, 0);
    btnChat = new QPushButton(QStringLiteral("聊天"), this);
    btnChat->setObjectName(QStringLiteral("btnChat"));
    btnViewRepeat = new QPushButton(QStringLiteral("查看重发"), this);
    btnViewRepeat->setObjectName(QStringLiteral("btnViewRepeat"));
    btnSetPermission = new QPushButton(QStringLiteral("设定发布权限"), this);
    btnSetPermission->setObjectName(QStringLiteral("btnSetPermission"));
    btnSetPermission->hide();
    cboType = new QComboBox(this);
    cboType->setObjectName(QStringLiteral("cboType"));
    cboType->addItems({QStringLiteral("拼箱"), QStringLiteral("散货"), QStringLiteral("铁路"),
                       QStringLiteral("车聘")});
    // No type is chosen until FormShow sets the message's own.
    cboType->setCurrentIndex(-1);
    cboType->hide();
    ComboWidthKeeper::attach(cboType);
    btnChangeType = new QPushButton(QStringLiteral("变更类型"), this);
    btnChangeType->setObjectName(QStringLiteral("btnChangeType"));
    btnChangeType->hide();
    BitBtn1 = new QPushButton(QStringLiteral("关闭"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    tools->addWidget(btnChat);
    tools->addWidget(btnViewRepeat);
    tools->addWidget(btnSetPermission);
    tools->addWidget(cboType);
    tools->addWidget(btnChangeType);
    tools->addStretch();
    tools->addWidget(BitBtn1);
    return tools;
}

void TfrmShowInfo::buildControls() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 4);
    column->setSpacing(4);
    captionStrip = CaptionStrip::dialogCaption(330, this);
    column->addWidget(captionStrip);
    // The content panel takes all the spare height; the other panels keep their own.
    column->addWidget(buildContentPanel(), 1);
    column->addWidget(buildContactPanel());
    column->addWidget(buildOrderPanel());
    column->addWidget(buildMessagePanel());
    column->addLayout(buildToolRow());

    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
    connect(DealSText, &ClickableLabel::clicked, this, [this] { changeStatus(ActionDeal); });
    connect(DelSText, &ClickableLabel::clicked, this, [this] { changeStatus(ActionDelete); });
    connect(CaptionSText, &ClickableLabel::clicked, this, [this] {
        // Without a profile hook the click does nothing; the poster's id is 0 until FormShow has
        // run.
        if (const auto& hook = DialogHooks::instance().memberProfile)
            hook(this, QString(), mPosterId);
    });
    connect(btnChat, &QPushButton::clicked, this, [this] { mAdapter.GetUserName(mPosterId); });
    connect(btnViewRepeat, &QPushButton::clicked, this, [this] {
        // Modal and on the stack, so the manager is gone once it closes.
        TfrmUploadRepeatManager manager(mAdapter, mPosterId, this);
        manager.exec();
    });
    connect(btnSetPermission, &QPushButton::clicked, this, [this] {
        TfrmUploadPermisson permissions(mAdapter, mPosterId, this);
        permissions.exec();
    });
    connect(btnChangeType, &QPushButton::clicked, this, &TfrmShowInfo::btnChangeTypeClick);
}

void TfrmShowInfo::FormCreate() {
    // These labels stay empty until the contact answer fills them.
    for (QLabel* label : {lblAuth, lblPhone, lblPromise, lblMobilephone, lblUserid, lblLevel})
        label->clear();
    mReceiver = new MessageReceiver(this);
    mReceiver->on(MSG_GET_CONTACT_RESULT,
                  [this](const MessageEvent& m) { OnContactResult(qint32(m.wParam)); });
    mReceiver->on(MSG_UPDATE_DATA_RESULT, [this](const MessageEvent&) { OnUpdateResult(); });
    // This dialog's receiver becomes the adapter's show-info window; the contact and update
    // requests also name it explicitly.
    mAdapter.SetShowInfoHwnd(mReceiver->handle());
    // Permission, type change and the type picker appear only for a privileged role; "查看重发" stays
    // hidden until ShowRow decides.
    const bool privileged = GlobalValUtil::IsPrivilegedRole(currentUser().role);
    btnSetPermission->setVisible(privileged);
    btnChangeType->setVisible(privileged);
    cboType->setVisible(privileged);
    btnViewRepeat->hide();
}

void TfrmShowInfo::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the first show fills the dialog and asks for the contact; showing it again asks nothing
    // anew.
    if (!mShown) {
        mShown = true;
        FormShow();
    }
}

bool TfrmShowInfo::ownMessage() const {
    return mPost && mPost->userid == currentUser().userid;
}

void TfrmShowInfo::FormShow() {
    // Without a message the dialog stays empty, and no request goes out.
    if (!mPost)
        return;
    mPosterId = mPost->userid;
    // There is no chat with oneself.
    if (ownMessage())
        btnChat->hide();
    ShowRow();
    lblContactState->setText(DetailRules::contactLoadingText());
    lblContactState->show();
    mAdapter.GetContact(mPosterId, mReceiver->handle());
    // Types 1 to 4 map to picker rows 0 to 3; any other type, such as 10, leaves no row chosen.
    const int index = mPost->type - 1;
    cboType->setCurrentIndex(index >= 0 && index < cboType->count() ? index : -1);
}

void TfrmShowInfo::ShowRow() {
    const userinfo_tag user = currentUser();
    const bool own = ownMessage();
    const QString prefix = DetailRules::statusPrefix(mPost->status);
    redtContent->setPlainText(prefix + TextRoutines::NormalizeTextKeepLines(mPost->content));
    if (!prefix.isEmpty()) {
        QTextCursor cursor(redtContent->document());
        cursor.setPosition(0);
        // The selection covers exactly the prefix characters, so only the prefix turns red and
        // bold.
        cursor.setPosition(int(prefix.size()), QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setForeground(Qt::red);
        format.setFontWeight(QFont::Bold);
        cursor.mergeCharFormat(format);
    }
    // For one's own message the verification comes from the member's account, otherwise from the
    // row; FillContact later applies the same rule.
    lblAuth->setText((own ? user.isauth : mPost->isauth) != 0 ? QStringLiteral("此用户资料已验证")
                                                              : QStringLiteral("此用户资料未验证"));
    TimeSText->setText(QStringLiteral("发布时间: ") +
                       DetailRules::publishTime(*mPost, QDate::currentDate()));
    CaptionSText->setCursor(Qt::PointingHandCursor);
    CaptionSText->setText(DetailRules::sourceText(own, mPost->sourceIcon));
    // Whose message it is comes from the row, so the links never wait for the contact data.
    const bool links = DetailRules::offersStatusLinks(own, mPost->status);
    // DetailRules decides from ownership and status alone whether the deal and delete links show.
    DealSText->setVisible(links);
    DelSText->setVisible(links);
    if (links) {
        DealSText->setCursor(Qt::PointingHandCursor);
        DelSText->setCursor(Qt::PointingHandCursor);
    }
    // For another member's message the poster's role, in the contact data, may still decide.
    btnViewRepeat->setVisible(
        DetailRules::showsViewRepeatForAnyPoster(own, user.role, user.viewAdminRepeat));
}

void TfrmShowInfo::OnContactResult(qint32 code) {
    // Only this dialog's own request reaches it (the dispatcher answers whoever asked).
    if (!mPost || mAdapter.contactRequest().mPara.userid != mPosterId)
        return;
    if (code != 0) {
        const MiscUtil* util = MiscUtil::instance();
        // The reason is the service's error text, or the bare code when MiscUtil is missing.
        const QString reason =
            util ? QString::fromUtf8(util->errorText(code)) : QString::number(code);
        lblContactState->setText(DetailRules::contactFailedText(reason));
        lblContactState->show();
        return;
    }
    const CUserContact contact = mAdapter.contactRequest().mContact;
    const userinfo_tag user = currentUser();
    const bool own = ownMessage();
    lblContactState->hide();
    lblLevel->setText(contact.title);
    FillContact(contact, own ? user.isauth : mPost->isauth);
    // The rules are written only when present; otherwise the labels stay empty.
    if (!TextRoutines::IsEmptyOrNull(contact.refundRule))
        lblRefundRule->setText(contact.refundRule);
    if (!TextRoutines::IsEmptyOrNull(contact.balanceCycle))
        lblBalanceCycle->setText(contact.balanceCycle);
    btnViewRepeat->setVisible(
        own || DetailRules::showsViewRepeat(user.role, user.viewAdminRepeat, contact.role));
}

void TfrmShowInfo::FillContact(const CUserContact& contact, int verified) {
    lblUserid->setText(QString::number(contact.userCode));
    lblPhone->setText(DetailRules::landlines(contact));
    lblMobilephone->setText(DetailRules::mobiles(contact));
    lblAuth->setText(verified != 0 ? QStringLiteral("此用户资料已验证")
                                   : QStringLiteral("此用户资料未验证"));
    // Without a promise the label stays as FormCreate cleared it.
    if (contact.promise != 0)
        lblPromise->setText(QStringLiteral("已提交承诺书"));
}

void TfrmShowInfo::changeStatus(int action) {
    if (!mPost)
        return;
    // A status above 0 can no longer be changed.
    if (mPost->status > 0) {
        InfoBox::info(QStringLiteral("状态不能修改"));
        return;
    }
    const GlobalValUtil* state = GlobalValUtil::instance();
    // The kind follows the current board type (1 without the global state) and goes as both the
    // old and the new kind.
    const int kind = DetailRules::updateKind(state ? state->mCurType.load() : 1);
    // This marks a request as outstanding; OnUpdateResult ignores any answer while none is.
    mUpdating = true;
    mAdapter.UpdateData(mPost->id, action, kind, kind, mReceiver->handle());
}

void TfrmShowInfo::btnChangeTypeClick() {
    if (!mPost)
        return;
    if (cboType->currentIndex() < 0) {
        // No type chosen (a "飞箱" message opens without one): nothing the service could take.
        InfoBox::info(QStringLiteral("请先选择新的信息类型"));
        return;
    }
    // Picker row plus one is the type number: row 2 is type 3.
    const int newType = cboType->currentIndex() + 1;
    if (newType == mPost->type) {
        InfoBox::info(QStringLiteral("信息类型没有变更，不需要提交"));
        return;
    }
    const QString question = QStringLiteral("确定变更， ") +
                             TextRoutines::GetMsgTypeName(mPost->type) + QStringLiteral(" --> ") +
                             TextRoutines::GetMsgTypeName(newType);
    if (!InfoBox::confirm(question))
        return;
    mUpdating = true;
    mAdapter.UpdateData(mPost->id, ActionChangeType, mPost->type, newType, mReceiver->handle());
}

void TfrmShowInfo::OnUpdateResult() {
    const UpdateMsgPara& done = mAdapter.updateDataRequest().mPara;
    // The update request's data lives on the adapter; an answer for another message id, or one
    // arriving while none is outstanding, is dropped.
    if (!mUpdating || !mPost || done.id != mPost->id)
        return;
    mUpdating = false;
    // The message now has its new kind: a second change starts from it.
    if (done.action == ActionChangeType)
        mPost->type = done.newType;
    // A status change and a type change are both confirmed with this same text.
    InfoBox::info(QStringLiteral("状态修改成功，状态会立即全网更新"));
}
