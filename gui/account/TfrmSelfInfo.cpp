/*
 * Builds the member's profile dialog: a ProfilePanel of three sections of named value rows, with a
 * coloured bar below holding the certification, completion and close buttons. Construction ends by
 * clearing every value and filling the panel from the logged-in user's record in GlobalValUtil.
 * Labels computed by ProfileRules::labelsOf go in through showLabels, and five rows are then
 * written directly. The certification and completion buttons do nothing unless the matching
 * DialogHooks entry is set.
 */
#include "gui/account/TfrmSelfInfo.h"

#include "core/GlobalValUtil.h"
#include "gui/DialogHooks.h"
#include "gui/account/ProfilePanel.h"
#include "gui/account/ProfileRules.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfrmSelfInfo::TfrmSelfInfo(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmSelfInfo"));
    setWindowTitle(QStringLiteral("我的资料"));
    // The size is fixed, so the panel rows and the button bar must fit 708 by 555 pixels.
    setFixedSize(708, 555);

    pnlBaseInfo = new ProfilePanel(this);
    ProfilePanel* p = pnlBaseInfo;
    const QColor black = Qt::black;
    p->addSection(QStringLiteral("基本资料"), "Label1");
    p->addRow(QStringLiteral("用户名称："), "lblUser", ProfilePanel::Blue, true);
    p->addRow(QStringLiteral("用户编号："), "lblUserID", ProfilePanel::Red);
    p->addRow(QStringLiteral("所在城市："), "lblCity", black);
    p->addRow(QStringLiteral("用户等级："), "lblLevel", ProfilePanel::Red);
    p->addRow(QStringLiteral("服务期限："), "lblServiceDate", ProfilePanel::Maroon);
    p->addRow(QStringLiteral("验证状态："), "lblAuth", ProfilePanel::Red);
    p->addSection(QStringLiteral("联系方式"), "Label2");
    p->addRow(QStringLiteral("座机1："), "lblTel1");
    p->addRow(QStringLiteral("座机2："), "lblTel2");
    p->addRow(QStringLiteral("手机号码："), "lblMobilephone");
    p->addRow(QStringLiteral("手机号码："), "lblMobilephone2");
    p->addRow(QStringLiteral("手机号码："), "lblMobilephone3");
    p->addSection(QStringLiteral("其他信息"), "Label3");
    p->addRow(QStringLiteral("真实姓名："), "lblRealName");
    p->addRow(QStringLiteral("用户类型："), "lblType");
    p->addRow(QStringLiteral("公司名称："), "lblCom", black, false, 0, true);
    p->addRow(QStringLiteral("经营地点："), "lblAddr", black, false, 0, true);
    p->addUrlRow(QStringLiteral("公司网址："), "lblURL");
    p->addRow(QStringLiteral("用户性别："), "lblSex");
    p->addRow(QStringLiteral("身份证号："), "lblIDNumber");
    p->addRow(QStringLiteral("承诺书："), "lblPromise", ProfilePanel::Red);
    p->addRow(QStringLiteral("退单制度(相互)："), "lblRefundRule", ProfilePanel::Blue, false, 550);
    p->addRow(QStringLiteral("结算周期："), "lblCycle", ProfilePanel::Blue, false, 550);

    btnOnlineAuth = new QPushButton(QStringLiteral("在线认证"), this);
    btnOnlineAuth->setObjectName(QStringLiteral("btnOnlineAuth"));
    btnFillUserinfo = new QPushButton(QStringLiteral("补充资料"), this);
    btnFillUserinfo->setObjectName(QStringLiteral("btnFillUserinfo"));
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // Closing rejects, so a caller running exec() gets QDialog::Rejected.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnFillUserinfo, &QPushButton::clicked, this, [this] {
        // The hook is read when the button is clicked, so a hook installed after the dialog was
        // built still applies; an empty hook makes the click do nothing.
        if (const auto& hook = DialogHooks::instance().fillUserInfo)
            hook(this);
    });
    connect(btnOnlineAuth, &QPushButton::clicked, this, [this] {
        if (const auto& hook = DialogHooks::instance().onlineCertification)
            hook(this);
    });

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(24, 8, 24, 14);
    buttons->addStretch();
    // The stretches on both sides centre the group. Every button, the last one included, is
    // followed by 24 pixels, so the buttons sit 12 pixels left of true centre.
    for (QPushButton* button : {btnOnlineAuth, btnFillUserinfo, btnClose}) {
        button->setMinimumWidth(96);
        buttons->addWidget(button);
        buttons->addSpacing(24);
    }
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Stretch factor 1 gives all spare height to the panel, and the button bar keeps its own
    // height.
    layout->addWidget(pnlBaseInfo, 1);
    // The buttons sit on the panel's colour, as on one panel filling the window.
    auto* buttonBar = new QWidget(this);
    buttonBar->setObjectName(QStringLiteral("pnlButtons"));
    buttonBar->setStyleSheet(
        QStringLiteral("#pnlButtons { background-color: rgb(231, 244, 254); }"));
    // Without this attribute a plain QWidget does not paint the style sheet's background colour.
    buttonBar->setAttribute(Qt::WA_StyledBackground);
    buttonBar->setLayout(buttons);
    layout->addWidget(buttonBar);

    FormCreate();
}

// Clearing first leaves blank any row that neither showLabels nor ShowProfile writes.
void TfrmSelfInfo::FormCreate() {
    pnlBaseInfo->clearValues();
    ShowProfile();
}

void TfrmSelfInfo::ShowProfile() {
    const GlobalValUtil* state = GlobalValUtil::instance();
    // Without a GlobalValUtil instance, a default-constructed userinfo_tag is shown. The record is
    // held in a local object, so the rows below all read the same values.
    const userinfo_tag user = state ? state->mUserInfo.get() : userinfo_tag();
    const ProfileRules::Labels labels = ProfileRules::labelsOf(user);
    pnlBaseInfo->showLabels(labels);
    // The keys passed to value() must match the row names given to addRow in the constructor.
    // These five rows are set after showLabels, so their text is what is shown.
    pnlBaseInfo->value("lblUser")->setText(user.username);
    pnlBaseInfo->value("lblUserID")->setText(labels.userCode);
    pnlBaseInfo->value("lblAuth")->setText(ProfileRules::OwnAuthText(user.isauth));
    pnlBaseInfo->value("lblSex")->setText(ProfileRules::SexText(user.sex));
    pnlBaseInfo->value("lblIDNumber")->setText(user.idnumber);
}
