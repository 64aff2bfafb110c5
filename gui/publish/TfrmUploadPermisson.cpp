/*
 * Reads one member's publishing-rights mask from the service, shows it as nine check boxes with
 * labels, and sends a changed mask back. The constructor builds the form, routes both permission
 * results through OnPermissionResult, and asks for the rights at once. A successful read fills the
 * old-value field, checks the boxes through ShowMask and enables "提交". Every toggle goes through
 * boxClicked and MarkChange, which keep dependent rights consistent and colour each label red
 * while its box differs from what was read. btn1Click turns the boxes into a mask with checkedMask
 * and submits it only if it changed and the member confirms.
 */
#include "gui/publish/TfrmUploadPermisson.h"

#include "core/Messages.h"
#include "core/TextRoutines.h"
#include "gui/InfoBox.h"
#include "gui/widgets/MessageReceiver.h"
#include "platform/MessageEvent.h"
#include "webapi/WebNormalAdapter.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int Publish = 0;
constexpr int Repeat = 1;
// One distinct bit per right, indexed like Rights and boxes, so adding them up equals OR-ing them.
constexpr int Bits[TfrmUploadPermisson::RightCount] = {0x100, 0x80, 0x40, 0x20, 0x10,
                                                       0x08,  0x04, 0x02, 0x01};
const struct {
    const char* box;
    const char* boxCaption;  // "" for the two boxes the form leaves without one
    const char* label;
    const char* labelCaption;
} Rights[TfrmUploadPermisson::RightCount] = {
    {"chkEnUpload", "", "lblEnUpload", "启用发布"},
    {"chkEnRepeat", "", "lblEnRepeat", "启用重发"},
    {"chkOneMinute", "1分钟", "lblOneMinute", "1分钟"},
    {"chkTwoMinute", "2分钟", "lblTwoMinute", "2分钟"},
    {"chkThousandCount", "1000次", "lblThousandCount", "1000次"},
    {"chkFiveThunredCount", "500次", "lblFiveThunredCount", "500次"},
    {"chkTwoThunredCount", "200次", "lblTwoThunredCount", "200次"},
    {"chkOneThunredCount", "100次", "lblOneThunredCount", "100次"},
    {"chkFiftyCount", "50次", "lblFiftyCount", "50次"},
};

}  // namespace

TfrmUploadPermisson::TfrmUploadPermisson(WebNormalAdapter& adapter, int userId, QWidget* parent)
    : QDialog(parent), mAdapter(adapter), mUserId(userId) {
    setWindowTitle(QStringLiteral("发布权限设定"));
    auto* column = new QVBoxLayout(this);
    column->setSizeConstraint(QLayout::SetFixedSize);

    column->addWidget(buildRightsGroup());
    column->addWidget(buildHint());
    column->addLayout(buildValueRow());
    column->addLayout(buildButtonRow());

    // Each setChecked emits toggled only for a box whose state really changes, and that box then
    // runs its own boxClicked, so the linking rules still apply.
    connect(chkRepeatAllSelect, &QCheckBox::toggled, this, [this](bool on) {
        for (QCheckBox* box : boxes)
            box->setChecked(on);
    });
    connect(btn1, &QPushButton::clicked, this, &TfrmUploadPermisson::btn1Click);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    // FormCreate
    mReceiver = new MessageReceiver(this);
    const auto handler = [this](const MessageEvent& message) { OnPermissionResult(message); };
    mReceiver->on(MSG_GET_PERMISSION_RESULT, handler);
    mReceiver->on(MSG_SET_PERMISSION_RESULT, handler);
    mAdapter.setReceiver(WebNormalAdapter::Receiver::UploadPermisson, mReceiver->handle());
    // Set before the request so OnPermissionResult accepts the answer; it also rejects answers
    // that arrive with no read pending.
    mReading = true;
    mAdapter.GetPermission(mUserId);
}

int TfrmUploadPermisson::checkedMask() const {
    int mask = 0;
    for (int i = 0; i < RightCount; ++i) {
        // Example: publish, repeat and 1分钟 checked give 0x100 + 0x80 + 0x40 = 0x1C0, which is 448.
        if (boxes[i]->isChecked())
            mask += Bits[i];
    }
    return mask;
}

void TfrmUploadPermisson::OnPermissionResult(const MessageEvent& message) {
    // A nonzero status means the request failed; for a read, lParam carries the mask.
    const int status = int(qintptr(message.wParam));
    if (message.message == MSG_GET_PERMISSION_RESULT) {
        // Rights read for another (closed) dialog's member are not this member's.
        if (!mReading || mAdapter.getPermissionRequest().mPara.userid != mUserId)
            return;
        mReading = false;
        // After a failed read mLoaded stays false and "提交" stays disabled, so no mask is ever sent
        // from an unread state.
        if (status != 0) {
            InfoBox::info(QStringLiteral("获取发布权限失败"));
            return;
        }
        InfoBox::info(QStringLiteral("获取发布权限成功"));
        mLoadedMask = int(message.lParam);
        mLoaded = true;
        edtOldPer->setText(QString::number(mLoadedMask));
        ShowMask(mLoadedMask);
        btn1->setEnabled(true);
        return;
    }
    // A set result counts only while this dialog's own submit is pending and the adapter's last
    // set request was for this member.
    if (!mSetting || mAdapter.setPermissionRequest().mPara.userid != mUserId)
        return;
    mSetting = false;
    InfoBox::info(status != 0 ? QStringLiteral("设定发布权限失败")
                              : QStringLiteral("设定发布权限成功"));
}

void TfrmUploadPermisson::ShowMask(int mask) {
    // With a zero mask every box stays unchecked and mLoadedFlags stay all false, so every label
    // stays black.
    if (mask == 0)
        return;
    TextRoutines::PermissionFlags flags{};
    TextRoutines::SplitPermissionBits(mask, flags);
    // Any nonzero mask shows publishing as held, and the loaded flags agree, so that box's label
    // stays black.
    flags[Publish] = true;
    mLoadedFlags = flags;
    for (int i = 0; i < RightCount; ++i) {
        if (i == Publish || (mask & Bits[i]))
            boxes[i]->setChecked(true);
    }
    // Recolours every label, including boxes whose state did not change and so emitted no toggled
    // signal.
    for (int i = 0; i < RightCount; ++i)
        MarkChange(i);
}

void TfrmUploadPermisson::boxClicked(int index, bool checked) {
    // Taking away publishing takes away every other right too; each box that flips off runs
    // boxClicked itself.
    if (index == Publish && !checked) {
        for (QCheckBox* box : boxes)
            box->setChecked(false);
    }
    if (index != Repeat)
        MarkChange(index);
    if (index == Repeat) {
        MarkChange(index);
        if (!checked) {
            // Indices 2 to 8 are the interval and count rights, which depend on repeating.
            for (int i = 2; i < RightCount; ++i)
                boxes[i]->setChecked(false);
        } else {
            chkEnUpload->setChecked(true);
        }
    }
}

void TfrmUploadPermisson::LinkChecks(int index) {
    // An unchecked box, or the publish box itself, imposes nothing on the others.
    if (!boxes[index]->isChecked() || index == Publish)
        return;
    chkEnUpload->setChecked(true);
    // Example: checking 500次 checks 启用重发, whose own toggle checks 启用发布 as well.
    if (index != Repeat)
        chkEnRepeat->setChecked(true);
}

void TfrmUploadPermisson::MarkChange(int index) {
    LinkChecks(index);
    // Red marks a box that differs from what was read, in either direction.
    const bool changed = boxes[index]->isChecked() != mLoadedFlags[index];
    labels[index]->setStyleSheet(changed ? QStringLiteral("color: red;")
                                         : QStringLiteral("color: black;"));
}

void TfrmUploadPermisson::btn1Click() {
    // Guards direct calls too, since the button is already disabled until a read succeeds.
    if (!mLoaded)
        return;
    const int mask = checkedMask();
    edtNewPer->setText(QString::number(mask));
    // An unchanged mask is reported to the member and no request is sent.
    if (mask == mLoadedMask) {
        InfoBox::info(QStringLiteral("发布权限没有变更，不需要去提交"));
        return;
    }
    if (!InfoBox::confirm(QStringLiteral("确定要提交吗? ")))
        return;
    mSetting = true;
    mAdapter.SetPermission(mUserId, mask);
}

// The nine rights, a check box and its coloured label each.
QGroupBox* TfrmUploadPermisson::buildRightsGroup() {
    auto* group = new QGroupBox(QStringLiteral("发布权限选项"), this);
    group->setObjectName(QStringLiteral("grp2"));
    auto* grid = new QGridLayout(group);
    for (int i = 0; i < RightCount; ++i) {
        // The label beside each box carries the caption in its own colour; the box keeps it
        // for accessibility only, so it is not shown twice.
        boxes[i] = new QCheckBox(group);
        boxes[i]->setObjectName(QString::fromLatin1(Rights[i].box));
        boxes[i]->setAccessibleName(QString::fromUtf8(Rights[i].boxCaption));
        labels[i] = new QLabel(QString::fromUtf8(Rights[i].labelCaption), group);
        labels[i]->setObjectName(QString::fromLatin1(Rights[i].label));
        labels[i]->setStyleSheet(QStringLiteral("color: black;"));
        // Box and label stay together in one cell, whatever width the grid gives the cell.
        auto* pair = new QHBoxLayout;
        pair->setSpacing(4);
        pair->addWidget(boxes[i]);
        pair->addWidget(labels[i]);
        pair->addStretch();
        // Publish and repeat take rows 0 and 1 in column 0; the seven remaining rights fill rows
        // of four. Example: i = 7 gives row 2 + 5/4 = 3 and column 5 % 4 = 1.
        const int row = i < 2 ? i : 2 + (i - 2) / 4;
        const int col = i < 2 ? 0 : (i - 2) % 4;
        grid->addLayout(pair, row, col);
        // Index i is captured by value, so each box reports its own position in boxes.
        connect(boxes[i], &QCheckBox::toggled, this, [this, i](bool on) { boxClicked(i, on); });
    }
    chkEnUpload = boxes[Publish];
    chkEnRepeat = boxes[Repeat];
    return group;
}

QLabel* TfrmUploadPermisson::buildHint() {
    lblHint = new QLabel(QStringLiteral("说明：\n\n1. 选中并且是黑色字体表示当前拥有的权限\n\n"
                                        "2. 红色字体表示权限有改变"),
                         this);
    lblHint->setObjectName(QStringLiteral("lblHint"));
    lblHint->setStyleSheet(QStringLiteral("color: #800000; font-weight: bold;"));
    return lblHint;
}

// The mask before and after the member's changes.
QHBoxLayout* TfrmUploadPermisson::buildValueRow() {
    auto* values = new QHBoxLayout;
    edtOldPer = new QLineEdit(this);
    edtOldPer->setObjectName(QStringLiteral("edtOldPer"));
    edtOldPer->setReadOnly(true);
    edtNewPer = new QLineEdit(this);
    edtNewPer->setObjectName(QStringLiteral("edtNewPer"));
    // Both fields only display masks: the old one after a read, the new one after each press of
    // "提交".
    edtNewPer->setReadOnly(true);
    values->addWidget(new QLabel(QStringLiteral("当前权限值"), this));
    values->addWidget(edtOldPer);
    values->addWidget(new QLabel(QStringLiteral("新的权限值"), this));
    values->addWidget(edtNewPer);
    return values;
}

QHBoxLayout* TfrmUploadPermisson::buildButtonRow() {
    auto* buttons = new QHBoxLayout;
    chkRepeatAllSelect = new QCheckBox(QStringLiteral("全选"), this);
    chkRepeatAllSelect->setObjectName(QStringLiteral("chkRepeatAllSelect"));
    btn1 = new QPushButton(QStringLiteral("提交"), this);
    btn1->setObjectName(QStringLiteral("btn1"));
    // Stays disabled until OnPermissionResult gets a successful read.
    btn1->setEnabled(false);
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(chkRepeatAllSelect);
    buttons->addStretch();
    buttons->addWidget(btn1);
    buttons->addWidget(btnClose);
    return buttons;
}
