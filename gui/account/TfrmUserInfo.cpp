/*
 * Builds the profile dialog: a caption strip, a ProfilePanel of labelled rows in four sections and
 * a close bar, stacked with no margins or spacing. FormCreate runs last in the constructor, after
 * the MessageReceiver's handlers are registered, so a reply to any request it sends reaches
 * OnProfileResult. When the id asked for is the member's own, the global member record is shown at
 * once; otherwise the adapter is pointed at the receiver's handle and asked by id or by name. Both
 * kinds of reply end in ShowProfile, which fills the rows from the labels ProfileRules computes.
 */
#include "gui/account/TfrmUserInfo.h"

#include "core/GlobalValUtil.h"
#include "core/Messages.h"
#include "gui/account/ProfilePanel.h"
#include "gui/account/ProfileRules.h"
#include "gui/widgets/CaptionStrip.h"
#include "gui/widgets/MessageReceiver.h"
#include "platform/MessageEvent.h"
#include "webapi/WebNormalAdapter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfrmUserInfo::TfrmUserInfo(WebNormalAdapter& adapter, const QString& userName, qint32 userId,
                           QWidget* parent)
    : QDialog(parent), mAdapter(adapter), userName(userName), userId(userId) {
    setObjectName(QStringLiteral("frmUserInfo"));
    setWindowTitle(QStringLiteral("发布用户信息"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(656, 533);

    // The text other systems paint into the caption bar.
    mCaption = CaptionStrip::dialogCaption(277, this);
    // The panel must exist before the layout below adds it.
    buildProfilePanel();
    QWidget* buttonBar = buildButtonBar();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(mCaption);
    layout->addWidget(pnlBaseInfo, 1);
    layout->addWidget(buttonBar);

    // Created before FormCreate, which passes this receiver's handle to the adapter.
    mReceiver = new MessageReceiver(this);
    mReceiver->on(MSG_GET_USER_INFO_RESULT, [this](const MessageEvent& m) { OnProfileResult(m); });
    mReceiver->on(MSG_GET_USER_DATA_RESULT, [this](const MessageEvent& m) { OnProfileResult(m); });

    FormCreate();
}

// The member's profile in four sections.
void TfrmUserInfo::buildProfilePanel() {
    // Each row is registered under an object name, and ShowProfile looks values up by those names
    // ("lblUser", "lblID", "lblAuth"), so renaming a row here breaks that lookup.
    pnlBaseInfo = new ProfilePanel(this);
    ProfilePanel* p = pnlBaseInfo;
    const QColor black = Qt::black;
    p->addSection(QStringLiteral("基本资料"), "Label2", true);
    p->addRow(QStringLiteral("用户名称："), "lblUser", ProfilePanel::Blue, true);
    p->addRow(QStringLiteral("用户编号："), "lblID", ProfilePanel::Red);
    p->addRow(QStringLiteral("所在城市："), "lblCity", black);
    p->addRow(QStringLiteral("用户等级："), "lblLevel", ProfilePanel::Red);
    p->addSection(QStringLiteral("联系方式"), "Label3", true);
    p->addRow(QStringLiteral("座机1："), "lblTel1");
    p->addRow(QStringLiteral("座机2："), "lblTel2");
    p->addRow(QStringLiteral("手机号码："), "lblMobilephone");
    p->addRow(QStringLiteral("手机号码："), "lblMobilephone2");
    p->addRow(QStringLiteral("手机号码："), "lblMobilephone3");
    p->addSection(QStringLiteral("其他信息"), "lblOtherMsg", true);
    p->addRow(QStringLiteral("用户类型："), "lblType");
    p->addRow(QStringLiteral("真实姓名："), "lblRealName");
    p->addRow(QStringLiteral("公司名称："), "lblCom", black, false, 0, true);
    p->addRow(QStringLiteral("经营地点："), "lblAddr", black, false, 0, true);
    p->addUrlRow(QStringLiteral("公司网址："), "lblURL");
    p->addRow(QStringLiteral("退单制度：(相互)"), "lblRefundRule", ProfilePanel::Blue, false, 500);
    p->addRow(QStringLiteral("结算周期："), "lblCycle", ProfilePanel::Blue, false, 500);
    p->addRow(QStringLiteral("承诺书："), "lblPromise", ProfilePanel::Red);
    p->addSection(QStringLiteral("身份验证情况"), "lblAuthHeader");
    p->addNote("lblAuth", ProfilePanel::Red);
}

QWidget* TfrmUserInfo::buildButtonBar() {
    Button1 = new QPushButton(QStringLiteral("关闭"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setMinimumWidth(96);
    // Closing is a reject; the dialog never accepts.
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttonBar = new QWidget(this);
    buttonBar->setObjectName(QStringLiteral("pnlButtons"));
    buttonBar->setAttribute(Qt::WA_StyledBackground);
    buttonBar->setStyleSheet(
        QStringLiteral("#pnlButtons { background-color: rgb(231, 244, 254); }"));
    auto* buttons = new QHBoxLayout(buttonBar);
    buttons->setContentsMargins(24, 6, 24, 12);
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addStretch();
    return buttonBar;
}

void TfrmUserInfo::FormCreate() {
    // Cleared first, so when no request is sent below (id given but no post selected, or neither
    // id nor name) the panel stays blank.
    pnlBaseInfo->clearValues();
    const GlobalValUtil* state = GlobalValUtil::instance();
    // Without a GlobalValUtil instance a default-constructed record is compared against the id.
    const userinfo_tag self = state ? state->mUserInfo.get() : userinfo_tag();
    if (userId == self.userid) {
        ShowProfile(self);
        return;
    }
    // Set before either request so the reply is posted to this dialog's receiver.
    mAdapter.SetUserInfoHwnd(mReceiver->handle());
    if (userId != 0) {
        // Only a member whose message is selected on the board is asked about by id.
        if (state && state->mSelectedPostId != -1)
            mAdapter.GetUserInfo(userId);
    } else if (!userName.isEmpty()) {
        // Reached only when the id is 0; the second argument is passed as 0.
        mAdapter.GetUserData(userName, 0);
    }
}

// Both reply messages share this handler; the message id decides which request's data is read from
// the adapter.
void TfrmUserInfo::OnProfileResult(const MessageEvent& message) {
    if (message.message == MSG_GET_USER_INFO_RESULT)
        ShowProfile(mAdapter.userInfoRequest().mUserData);
    else
        ShowProfile(mAdapter.userDataRequest().mUserData);
}

void TfrmUserInfo::ShowProfile(const CUserData& user) {
    // The user code shown in lblID comes from these computed labels, not from the raw record.
    const ProfileRules::Labels labels = ProfileRules::labelsOf(user);
    pnlBaseInfo->showLabels(labels);
    pnlBaseInfo->value("lblUser")->setText(ProfileRules::HiddenUserName);
    pnlBaseInfo->value("lblID")->setText(labels.userCode);
    pnlBaseInfo->value("lblAuth")->setText(ProfileRules::MemberAuthText(user.isauth));
}
