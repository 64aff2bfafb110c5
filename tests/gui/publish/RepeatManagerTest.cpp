/*
 * Tests the repeat-post manager window against a fake service environment from the PublishGuiTest
 * fixture. The fixture helpers put schedules into the fake state, open a manager and wait for its
 * list request, tick rows, and click a button and wait for the delete request to finish. The tests
 * check the row order and texts, the countdown as the demo service carries out a post, which
 * viewers get the editing controls, that rows are removed only after the service confirms,
 * select-all deletion, and that a destroyed manager's late reply does not reach a newer one.
 */
#include "tests/gui/publish/PublishGuiSupport.h"

#include "gui/publish/TfrmUploadRepeatManager.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>

namespace {

// Service paths whose recorded requests the tests inspect: both the delete button and the done
// button send to kDelete, and every manager that opens sends its list request to kList.
const QByteArray kDelete = "/vd/msg/delete_muti_repeat";
const QByteArray kList = "/vd/msg/get_repeat_upload_status";

class RepeatManagerTest : public PublishGuiTest {
protected:
    // Three schedules of `owner`, oldest first; their ids in that order.
    QList<int> addSchedules(qint32 owner) {
        // The ids are returned in creation order, and each schedule is dated further back than the
        // one before it.
        QList<int> ids;
        // Midday of each day, so the relative days do not depend on the hour the test runs.
        const QDate today = QDate::currentDate();
        for (int i = 0; i < 3; ++i) {
            FakeMessage message;
            message.userId = owner;
            message.type = 1 + i;
            message.content = QStringLiteral("重发信息 %1").arg(i);
            const qint64 parent = env->state().addMessage(message);
            FakeRepeatPost post;
            post.userId = owner;
            post.parentId = parent;
            post.type = 1 + i;
            post.content = message.content;
            post.timeType = i == 0 ? 99 : 3;
            post.timeInterval = i == 0 ? 30 : 150;
            post.times = 10;
            post.remainTimes = 10 - i;
            // i = 0 is today at 12:00:00, i = 1 is two days back at 12:00:01, i = 2 is four days
            // back at 12:00:02, so the add times never tie and a newest-first list comes out as
            // ids[0], ids[1], ids[2].
            post.addTime = QDateTime(today.addDays(-2 * i), QTime(12, 0, i));
            ids.append(env->state().addRepeatPost(post));
        }
        return ids;
    }

    std::unique_ptr<TfrmUploadRepeatManager> open(qint32 userId) {
        // Showing the window starts its list request, and open waits until that request is idle.
        // The processEvents call then lets the queued result reach the tree before the rows are
        // read. EXPECT_TRUE is used because a gtest ASSERT cannot appear in a function that
        // returns a value.
        auto manager = std::make_unique<TfrmUploadRepeatManager>(*adapter, userId);
        manager->show();
        EXPECT_TRUE(waitIdle(REQ_GET_REPEAT_POST));
        QCoreApplication::processEvents();
        return manager;
    }

    static void check(TfrmUploadRepeatManager& manager, int row) {
        // Ticks column 0 of a row, where the check mark is only present when the viewer has
        // rights.
        manager.lv1->topLevelItem(row)->setCheckState(0, Qt::Checked);
    }

    bool submit(QPushButton* button) {
        // The result of the reply can be checked as soon as this returns true.
        button->click();
        return waitIdle(REQ_DEL_MULTI_REPEAT);
    }
};

TEST_F(RepeatManagerTest, ListsNewestFirstWithTheRowTexts) {
    logIn(0, 0x1FF);
    const QList<int> ids = addSchedules(memberId);
    auto manager = open(memberId);
    ASSERT_EQ(manager->rowIds(), (QList<int>{ids[0], ids[1], ids[2]}));
    const QTreeWidgetItem* first = manager->lv1->topLevelItem(0);
    EXPECT_EQ(first->text(0), QStringLiteral("拼箱"));
    EXPECT_EQ(first->text(2), QStringLiteral("30秒"));
    // Schedule i = 0 has remainTimes 10 - 0 out of times 10.
    EXPECT_EQ(first->text(3), QStringLiteral("10/10"));
    // Row 0 was added today and row 1 two days ago, so their time columns start with the
    // relative-day words for those days.
    EXPECT_TRUE(first->text(4).startsWith(QStringLiteral("今天 ")));
    EXPECT_EQ(manager->lv1->topLevelItem(1)->text(2), QStringLiteral("2分钟"));
    EXPECT_TRUE(manager->lv1->topLevelItem(1)->text(4).startsWith(QStringLiteral("前天 ")));
    screenshot(manager.get(), QStringLiteral("repeat-manager"));
}

// The demo service carries out a repeat post: after each interval the board holds one more copy
// and the manager counts down (3/3, 2/3, ... 0/3), as with the service.
TEST_F(RepeatManagerTest, TheDemoServiceCountsARepeatPostDown) {
    logIn(0, 0x1FF);
    const QDateTime made = QDateTime::currentDateTime();
    FakeMessage message;
    message.userId = memberId;
    message.type = 2;
    message.content = QStringLiteral("上海到宁波 散货 13800001111");
    FakeRepeatPost post;
    post.userId = memberId;
    post.parentId = env->state().addMessage(message);
    post.type = 2;
    post.content = message.content;
    post.timeType = 1;
    post.timeInterval = 60;
    post.times = 3;
    post.remainTimes = 3;
    post.addTime = made;
    env->state().addRepeatPost(post);
    // Counts the member's messages with this content, including the parent message itself, so
    // before any repeat the count is 1.
    const auto copiesOnTheBoard = [&] {
        int n = 0;
        for (const FakeMessage& stored : env->state().messages())
            n += stored.content == message.content && stored.userId == memberId;
        return n;
    };
    // At minutes = 2 the row shows 1/3 and the board holds 1 + 3 - 1 = 3 copies. At minutes = 4,
    // std::max clamps remain to 0, so the count stays at 4 and no copy is added beyond times.
    for (int minutes = 0; minutes <= 4; ++minutes) {
        SCOPED_TRACE(minutes);
        env->state().carryOutRepeatPosts(made.addSecs(60 * minutes));
        // A fresh manager each round reads the list again after the state has advanced.
        auto manager = open(memberId);
        ASSERT_EQ(manager->lv1->topLevelItemCount(), 1);
        const int remain = std::max(0, 3 - minutes);
        EXPECT_EQ(manager->lv1->topLevelItem(0)->text(3), QStringLiteral("%1/3").arg(remain));
        EXPECT_EQ(copiesOnTheBoard(), 1 + 3 - remain);
    }
}

TEST_F(RepeatManagerTest, RightsDecideWhoMayChangeTheList) {
    // The flag ownList selects whose schedules are shown, and rights is the expected result of
    // hasRights together with the visibility of the editing controls.
    const struct {
        const char* name;
        int viewerRole;
        bool ownList;
        bool rights;
    } cases[] = {
        {"own list", 0, true, true},
        {"another member's list", 0, false, false},
        {"privileged member on another's list", 3, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The state is cleared and the viewer logged in again for each case, so members and
        // schedules from earlier cases do not add up.
        env->state().clear();
        logIn(c.viewerRole, 0x1FF);
        const qint32 other = addMember(QStringLiteral("other"));
        const qint32 shown = c.ownList ? memberId : other;
        addSchedules(shown);
        auto manager = open(shown);
        EXPECT_EQ(manager->hasRights(), c.rights);
        EXPECT_EQ(manager->btnDelete->isVisible(), c.rights);
        EXPECT_EQ(manager->btnDone->isVisible(), c.rights);
        EXPECT_EQ(manager->chkAll->isVisible(), c.rights);
        ASSERT_EQ(manager->lv1->topLevelItemCount(), 3);
        const QVariant mark = manager->lv1->topLevelItem(0)->data(0, Qt::CheckStateRole);
        // Without rights the rows carry no check-state data at all, so the QVariant is invalid
        // rather than unchecked.
        EXPECT_EQ(mark.isValid(), c.rights);
    }
}

TEST_F(RepeatManagerTest, RowsGoOnlyWhenTheServiceConfirmed) {
    logIn(0, 0x1FF);
    const QList<int> ids = addSchedules(memberId);
    auto manager = open(memberId);

    // With nothing ticked, a message box is shown and no request is sent.
    manager->btnDelete->click();
    EXPECT_EQ(lastBox(), QStringLiteral("至少选中一条信息"));
    EXPECT_TRUE(env->service().requestsFor(kDelete).isEmpty());

    // Delete the second row: it goes once the service said so.
    check(*manager, 1);
    ASSERT_TRUE(submit(manager->btnDelete));
    EXPECT_EQ(manager->rowIds(), (QList<int>{ids[0], ids[2]}));
    EXPECT_EQ(env->state().repeatPosts(memberId).size(), 2);

    // The (now second) third row as dealt, refused by the service: the row stays, the member
    // is told, and the id sent was the third record's.
    BoxRecorder::clear();
    // The next delete reply is a service error with code 302 and a message, which the window must
    // show to the member.
    env->service().script(kDelete, FakeReply::service(302, {}, QStringLiteral("没有更改权限")));
    // After the first deletion, row 1 holds the record ids[2].
    check(*manager, 1);
    ASSERT_TRUE(submit(manager->btnDone));
    EXPECT_EQ(manager->rowIds(), (QList<int>{ids[0], ids[2]}));
    ASSERT_EQ(boxTexts().size(), 1);
    EXPECT_TRUE(lastBox().startsWith(QStringLiteral("成交失败，重发信息没有改变")))
        << lastBox().toStdString();
    const QJsonObject sent = env->service().requestsFor(kDelete).last().json();
    EXPECT_EQ(sent.value(QStringLiteral("ids")).toArray().at(0).toInt(), ids[2]);
    // The done button sends the same path with action "1".
    EXPECT_EQ(sent.value(QStringLiteral("action")).toString(), QStringLiteral("1"));

    // A dropped connection keeps the rows as well.
    BoxRecorder::clear();
    env->service().script(kDelete, FakeReply::raw(500, "oops"));
    // Nothing is ticked again here, so the tick from the refused attempt is still in place.
    ASSERT_TRUE(submit(manager->btnDone));
    EXPECT_EQ(manager->rowIds().size(), 2);
    EXPECT_TRUE(lastBox().startsWith(QStringLiteral("成交失败"))) << lastBox().toStdString();

    // Then the deal goes through.
    ASSERT_TRUE(submit(manager->btnDone));
    // Only ids[2] is gone, in both the window and the fake state.
    EXPECT_EQ(manager->rowIds(), (QList<int>{ids[0]}));
    EXPECT_EQ(env->state().repeatPosts(memberId).size(), 1);
}

TEST_F(RepeatManagerTest, SelectAllAndDeleteSendsEveryIdOnce) {
    logIn(0, 0x1FF);
    const QList<int> ids = addSchedules(memberId);
    auto manager = open(memberId);
    manager->chkAll->setChecked(true);
    ASSERT_TRUE(submit(manager->btnDelete));
    EXPECT_EQ(manager->lv1->topLevelItemCount(), 0);
    EXPECT_TRUE(env->state().repeatPosts(memberId).isEmpty());
    // Exactly one request is sent, with all ids in row order, which matches the creation order.
    const QList<FakeRequest> sent = env->service().requestsFor(kDelete);
    ASSERT_EQ(sent.size(), 1);
    const QJsonArray idArray = sent[0].json().value(QStringLiteral("ids")).toArray();
    QList<int> got;
    for (const QJsonValue& v : idArray)
        got.append(v.toInt());
    EXPECT_EQ(got, ids);
}

TEST_F(RepeatManagerTest, LateResultsOfAClosedManagerAreDropped) {
    logIn(0, 0x1FF);
    addSchedules(memberId);
    const qint32 other = addMember(QStringLiteral("other"));
    // List replies are held back, so the first manager's request stays unanswered while that
    // manager is destroyed.
    env->service().holdReplies();
    auto first = std::make_unique<TfrmUploadRepeatManager>(*adapter, memberId);
    // The first manager is never shown, yet its list request is still sent. The wait is capped at
    // ten seconds.
    ASSERT_TRUE(env->service().waitForRequests(1, std::chrono::seconds(10)));
    first.reset();
    // A manager for another member opens meanwhile: the first list is not its list.
    auto second = std::make_unique<TfrmUploadRepeatManager>(*adapter, other);
    env->service().releaseReplies();
    ASSERT_TRUE(waitIdle(REQ_GET_REPEAT_POST));
    QCoreApplication::processEvents();
    // The other member has no schedules, so any row here could only come from the first manager's
    // released reply.
    EXPECT_EQ(second->lv1->topLevelItemCount(), 0);
    EXPECT_EQ(env->service().requestsFor(kList).size(), 2);
    EXPECT_TRUE(boxTexts().isEmpty());
}

}  // namespace
