/*
 * Builds the repeat-post manager: a five-column list of one member's repeat posts, a select-all
 * box, and delete, deal and close buttons. The constructor registers a MessageReceiver for the
 * list and delete results, applies rights, then asks the adapter for the posts. The list result
 * rebuilds the rows, each keeping its post id under IdRole. Both delete and deal go through
 * SubmitChecked, which stores the checked ids and the action as pending and disables both buttons.
 * OnDeleteResult acts only on a result whose stored request matches that pending state, then
 * reports a failure or removes the confirmed rows.
 */
#include "gui/publish/TfrmUploadRepeatManager.h"
#include "gui/InfoBox.h"

#include "core/GlobalValUtil.h"
#include "core/Messages.h"
#include "core/MiscUtil.h"
#include "gui/publish/RepeatPostRows.h"
#include "gui/widgets/MessageReceiver.h"
#include "platform/MessageEvent.h"
#include "webapi/RequestTypes.h"
#include "webapi/WebNormalAdapter.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSet>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Post ids are kept in column 0 under this role; rowIds, SubmitChecked and OnDeleteResult all read
// them back from here.
constexpr int IdRole = Qt::UserRole;
// Action code sent for deletion; it also selects the delete wording of the failure message. The
// deal button sends 1.
constexpr int ActionDelete = 0;

}  // namespace

TfrmUploadRepeatManager::TfrmUploadRepeatManager(WebNormalAdapter& adapter, int userId,
                                                 QWidget* parent)
    : QDialog(parent), mAdapter(adapter), mUserId(userId) {
    setWindowTitle(QStringLiteral("重发管理器"));
    resize(800, 420);
    auto* column = new QVBoxLayout(this);
    lv1 = new QTreeWidget(this);
    lv1->setObjectName(QStringLiteral("lv1"));
    lv1->setRootIsDecorated(false);
    lv1->setSelectionBehavior(QAbstractItemView::SelectRows);
    lv1->setHeaderLabels({QStringLiteral("类型"), QStringLiteral("内容"),
                          QStringLiteral("发布间隔"), QStringLiteral("剩余/总次数"),
                          QStringLiteral("首次发布时间")});
    // Pixel widths of the five header sections, in header order; the loop count of 5 matches the
    // five labels.
    const int widths[] = {60, 450, 70, 80, 110};
    for (int i = 0; i < 5; ++i)
        lv1->header()->resizeSection(i, widths[i]);
    column->addWidget(lv1);
    auto* buttons = new QHBoxLayout;
    chkAll = new QCheckBox(QStringLiteral("全选"), this);
    chkAll->setObjectName(QStringLiteral("chkAll"));
    btnDelete = new QPushButton(QStringLiteral("删除"), this);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    btnDone = new QPushButton(QStringLiteral("成交"), this);
    btnDone->setObjectName(QStringLiteral("btnDone"));
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(chkAll);
    buttons->addStretch();
    buttons->addWidget(btnDelete);
    buttons->addWidget(btnDone);
    buttons->addWidget(btnClose);
    column->addLayout(buttons);

    // Only the rows present at the moment are set; rows that a later FillList adds start unchecked
    // whatever state the box is in.
    connect(chkAll, &QCheckBox::toggled, this, [this](bool checked) {
        for (int i = 0; i < lv1->topLevelItemCount(); ++i)
            lv1->topLevelItem(i)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    });
    connect(btnDelete, &QPushButton::clicked, this, [this] { SubmitChecked(ActionDelete); });
    connect(btnDone, &QPushButton::clicked, this, [this] { SubmitChecked(1); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    // FormCreate. The manager names itself with each request as well: a publish session that
    // looks among the repeat posts meanwhile gets its own answers, never the manager's.
    mReceiver = new MessageReceiver(this);
    // The handler uses nothing from the message: the posts are read back from the adapter's stored
    // request.
    mReceiver->on(MSG_GET_REPEAT_POST_RESULT,
                  [this](const MessageEvent&) { OnGetRepeatPostResult(); });
    mReceiver->on(MSG_DEL_REPEAT_POST_RESULT,
                  [this](const MessageEvent& message) { OnDeleteResult(message); });
    mAdapter.SetUploadRepeatManagerHwnd(mReceiver->handle());
    // Rights are settled before the first request, so FillList already knows whether rows get
    // check boxes when the answer arrives.
    ApplyRights();
    mAdapter.GetRepeatPost(mUserId, mReceiver->handle());
}

void TfrmUploadRepeatManager::ApplyRights() {
    const GlobalValUtil* state = GlobalValUtil::instance();
    // With no GlobalValUtil instance, a default-constructed userinfo_tag is used instead.
    const userinfo_tag user = state ? state->mUserInfo.get() : userinfo_tag();
    // Rights come from a privileged role, or from a positive member id that equals the logged-in
    // user's id; a member id of 0 gives rights only to the privileged role.
    mRights = GlobalValUtil::IsPrivilegedRole(user.role) || (mUserId > 0 && mUserId == user.userid);
    chkAll->setVisible(mRights);
    btnDelete->setVisible(mRights);
    btnDone->setVisible(mRights);
}

void TfrmUploadRepeatManager::OnGetRepeatPostResult() {
    // The dispatcher answers only this manager's own requests here; the member is checked all
    // the same.
    if (mAdapter.getRepeatPostRequest().mPara.userid != mUserId)
        return;
    FillList();
}

void TfrmUploadRepeatManager::FillList() {
    // The list is rebuilt from scratch from the adapter's current result, so earlier check states
    // are lost.
    lv1->clear();
    const Webapi_getRepeatPost& request = mAdapter.getRepeatPostRequest();
    // The date is taken once, so every row is formatted against the same day.
    const QDate today = QDate::currentDate();
    for (int i = 0; i < request.GetCount(); ++i) {
        const repeatpostinfo_tag post = request.GetItem(i);
        auto* item = new QTreeWidgetItem(lv1, RepeatPostRows::rowTexts(post, today));
        item->setData(0, IdRole, post.id);
        // The column is 450 px wide, so the tooltip carries the full content.
        item->setToolTip(1, post.content);
        if (mRights)
            item->setCheckState(0, Qt::Unchecked);
    }
}

QList<int> TfrmUploadRepeatManager::rowIds() const {
    QList<int> ids;
    for (int i = 0; i < lv1->topLevelItemCount(); ++i)
        ids.append(lv1->topLevelItem(i)->data(0, IdRole).toInt());
    return ids;
}

void TfrmUploadRepeatManager::SubmitChecked(int action) {
    // Nothing happens on an empty list or while a request is pending, so a second click cannot
    // overwrite mPendingIds.
    if (lv1->topLevelItemCount() == 0 || isSubmitting())
        return;
    QList<int> ids;
    for (int i = 0; i < lv1->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = lv1->topLevelItem(i);
        if (item->checkState(0) == Qt::Checked)
            ids.append(item->data(0, IdRole).toInt());
    }
    if (ids.isEmpty()) {
        InfoBox::info(QStringLiteral("至少选中一条信息"));
        return;
    }
    // ids is non-empty at this point, so isSubmitting turns true from here until a matching result
    // arrives.
    mPendingIds = ids;
    mPendingAction = action;
    btnDelete->setEnabled(false);
    btnDone->setEnabled(false);
    // The ids go in row order; OnDeleteResult compares the stored request's ids with mPendingIds
    // in that same order.
    mAdapter.DelMultiRepeatPost(mUserId, QList<qint32>(ids.begin(), ids.end()), action,
                                mReceiver->handle());
}

void TfrmUploadRepeatManager::OnDeleteResult(const MessageEvent& message) {
    // Whose result this is is decided from the adapter's last multi-delete request, not from the
    // message.
    const DeleteRepeatPara& sent = mAdapter.delRepeatPostRequest(REQ_DEL_MULTI_REPEAT).mPara;
    // A mismatch in any field (nothing pending, another member, another action, another id list)
    // leaves the result alone, and the pending state and disabled buttons stay.
    if (!isSubmitting() || sent.userid != mUserId || sent.action != mPendingAction ||
        QList<int>(sent.ids.begin(), sent.ids.end()) != mPendingIds)
        return;
    // The ids are copied into a set before the pending list is cleared.
    const QSet<int> done(mPendingIds.begin(), mPendingIds.end());
    const int action = mPendingAction;
    mPendingIds.clear();
    btnDelete->setEnabled(true);
    btnDone->setEnabled(true);
    // wParam carries the status: 0 is success, and any other value keeps every row and shows the
    // failure box.
    const int status = int(qintptr(message.wParam));
    if (status != 0) {
        QString reason;
        // The reason in brackets is added only when MiscUtil exists and returns non-empty text.
        if (const MiscUtil* util = MiscUtil::instance())
            reason = QString::fromUtf8(util->errorText(status));
        InfoBox::infoUnasked((action == ActionDelete
                                  ? QStringLiteral("删除失败，重发信息没有改变")
                                  : QStringLiteral("成交失败，重发信息没有改变")) +
                             (reason.isEmpty() ? QString() : QStringLiteral("（%1）").arg(reason)));
        return;
    }
    // The loop walks backwards so taking a row does not shift rows still to be visited. For
    // example, with ids [5,7,9] and {7,9} done, i=2 removes 9, i=1 removes 7 and i=0 keeps 5.
    for (int i = lv1->topLevelItemCount() - 1; i >= 0; --i) {
        if (done.contains(lv1->topLevelItem(i)->data(0, IdRole).toInt()))
            delete lv1->takeTopLevelItem(i);
    }
}
