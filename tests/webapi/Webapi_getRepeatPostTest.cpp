/*
 * Tests Webapi_getRepeatPost, which posts a token and a member id to kPath and keeps that member's
 * repeat-post schedules in mList, newest first. The fixture has a viewer who holds the token and a
 * poster who owns the schedules. One request object lives for the whole test, so later runs show
 * what an earlier list leaves behind. runWith() scripts a raw JSON body, bypassing the fake state,
 * to drive the parser case by case; a list is replaced only after a reply parses completely.
 */
#include "tests/webapi/RecordingCallback.h"
#include "tests/webapi/WebapiTestEnvironment.h"
#include "webapi/Webapi_getRepeatPost.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <limits>

namespace {

const QByteArray kPath = "/vd/msg/get_repeat_upload_status";

// Uses the same second-precision format that the replies carry in addTime.
QDateTime at(const char* time) {
    return QDateTime::fromString(QString::fromLatin1(time), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QList<qint32> idsOf(const Webapi_getRepeatPost& request) {
    QList<qint32> ids;
    for (const repeatpostinfo_tag& item : request.mList)
        ids.append(item.id);
    return ids;
}

// One "detail" element with every member the client reads.
QJsonObject entry(int id, const char* addTime) {
    return QJsonObject{{"id", id},
                       {"type", 1},
                       {"content", "c"},
                       {"time_type", 1},
                       {"times", 5},
                       {"remain_times", 4},
                       {"time_interval", 60},
                       {"addTime", QString::fromLatin1(addTime)}};
}

// count is written independently of detail's length, so tests can make the two disagree.
QByteArray listReply(int count, const QJsonArray& detail) {
    const QJsonObject reply{
        {"status", 0}, {"msg", "ok"}, {"data", QJsonObject{{"count", count}, {"detail", detail}}}};
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

class GetRepeatPostRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        env = &WebapiTestEnvironment::get();
        ASSERT_TRUE(env->ok());
        env->resetState();
        FakeMember viewer;
        viewer.userName = QStringLiteral("viewer");
        member = env->state().addMember(viewer);
        env->state().issueToken(member);
        FakeMember poster;
        poster.userName = QStringLiteral("poster");
        owner = env->state().addMember(poster);
    }

    // The token always belongs to the viewer, while userId picks whose schedules are asked for.
    void fill(qint32 userId) {
        request.mPara.token = member->token.toUtf8();
        request.mPara.userid = userId;
    }

    // Runs the request against a scripted reply and returns the status it delivered.
    qint32 runWith(const QByteArray& body) {
        callback.clear();
        // A raw 200 body with a JSON content type, so the request sees exactly these bytes.
        env->service().script(kPath, FakeReply::raw(200, body, "application/json"));
        request.Run();
        EXPECT_EQ(callback.count(), 1);
        EXPECT_EQ(callback.last().type, REQ_GET_REPEAT_POST);
        return callback.last().code;
    }

    WebapiTestEnvironment* env = nullptr;
    FakeMember* member = nullptr;
    FakeMember* owner = nullptr;
    RecordingCallback callback;
    Webapi_getRepeatPost request{&callback};
};

TEST_F(GetRepeatPostRequestTest, ListsAMembersSchedulesNewestFirstWithEveryField) {
    FakeState& state = env->state();
    FakeRepeatPost post;
    post.userId = owner->userId;
    post.type = 3;
    post.timeType = 99;
    post.timeInterval = 90;
    post.times = 20;
    post.remainTimes = 17;
    // Leading blanks, a line break, runs of spaces and a character outside the Chinese code page
    // test how content is turned into one line.
    post.content = QStringLiteral("  郑州到乌鲁木齐 \n  40尺   2个 🚚");
    post.addTime = at("2021-04-23 10:15:00");
    const qint32 middle = state.addRepeatPost(post);
    post.content = QStringLiteral("newest");
    post.addTime = at("2021-04-23 10:16:00");
    const qint32 newest = state.addRepeatPost(post);
    post.content = QStringLiteral("oldest");
    post.addTime = at("2021-04-22 23:59:59");
    const qint32 oldest = state.addRepeatPost(post);
    FakeRepeatPost foreign = post;
    foreign.userId = member->userId;
    // This schedule belongs to the viewer, not the poster, so it must not appear in the list.
    state.addRepeatPost(foreign);

    fill(owner->userId);
    request.Run();

    ASSERT_EQ(callback.count(), 1);
    EXPECT_EQ(callback.last().type, REQ_GET_REPEAT_POST);
    ASSERT_EQ(callback.last().code, 0);

    const QList<FakeRequest> sent = env->service().requestsFor(kPath);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(sent[0].body,
              "token=" + member->token.toUtf8() + "&userid=" + QByteArray::number(owner->userId));

    // The ids are in creation-time order, newest first, not in insertion order.
    EXPECT_EQ(idsOf(request), (QList<qint32>{newest, middle, oldest}));
    ASSERT_EQ(request.GetCount(), 3);
    const repeatpostinfo_tag item = request.GetItem(1);
    EXPECT_EQ(item.id, middle);
    EXPECT_EQ(item.type, 3);
    // The one-line form; a character outside the Chinese code page survives.
    EXPECT_EQ(item.content, QStringLiteral("郑州到乌鲁木齐  40尺 2个 🚚  "));
    EXPECT_EQ(item.time_type, 99);
    EXPECT_EQ(item.times, 20);
    EXPECT_EQ(item.remain_times, 17);
    EXPECT_EQ(item.time_interval, 90);
    // selected is not in the reply and starts false.
    EXPECT_FALSE(item.selected);
    EXPECT_EQ(item.addTime, QStringLiteral("2021-04-23 10:15:00"));
    // An index out of range in either direction returns a default item whose id is 0.
    EXPECT_EQ(request.GetItem(-1).id, 0);
    EXPECT_EQ(request.GetItem(3).id, 0);
}

TEST_F(GetRepeatPostRequestTest, AnUnknownMemberOrTokenIsRefusedAndKeepsTheList) {
    FakeRepeatPost post;
    post.userId = owner->userId;
    post.addTime = at("2021-04-23 10:15:00");
    const qint32 id = env->state().addRepeatPost(post);
    fill(owner->userId);
    request.Run();
    ASSERT_EQ(callback.last().code, 0);

    struct Refusal {
        const char* name;
        QByteArray token;
        qint32 userId;
        qint32 expected;
    };
    // Each refusal maps to its own service status (205, 203, 201), and none of them touches the
    // list from the first run.
    const Refusal refusals[] = {
        {"unknown member", member->token.toUtf8(), 424242, 205},
        {"unknown token", "nope", owner->userId, 203},
        {"no token", "", owner->userId, 201},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        callback.clear();
        request.mPara.token = r.token;
        request.mPara.userid = r.userId;
        request.Run();
        ASSERT_EQ(callback.count(), 1);
        EXPECT_EQ(callback.last().code, r.expected);
        EXPECT_EQ(idsOf(request), (QList<qint32>{id}));
    }
}

TEST_F(GetRepeatPostRequestTest, RepliesReplaceTheListOnlyWhenTheyParsedCompletely) {
    // Sorted newest first, this baseline gives ids 2 then 1. Each case runs it again first, so
    // every case starts from the same list.
    const QByteArray previous =
        listReply(2, {entry(1, "2021-04-23 10:00:00"), entry(2, "2021-04-23 11:00:00")});
    const QList<qint32> previousIds{2, 1};

    // Copies with one fault each: a member missing, a number given as a word, and numbers given as
    // digit strings.
    QJsonObject missingTimes = entry(12, "2021-04-23 10:00:00");
    missingTimes.remove("times");
    QJsonObject textualRemain = entry(12, "2021-04-23 10:00:00");
    textualRemain["remain_times"] = "four";
    QJsonObject digitStrings = entry(31, "2021-04-23 10:00:00");
    digitStrings["id"] = "31";
    digitStrings["times"] = "5";

    struct ReplyCase {
        const char* name;
        QByteArray body;
        qint32 expected;
        QList<qint32> ids;  // the list afterwards
    };
    const ReplyCase cases[] = {
        {"count 0 empties the list and reads no detail",
         listReply(0, {entry(9, "not a time")}),
         0,
         {}},
        {"a negative count reads no detail",
         listReply(-1, {entry(9, "2021-04-23 10:00:00")}),
         0,
         {}},
        {"every element counts, whatever count says",
         listReply(2, {entry(5, "2021-04-23 10:00:00"), entry(6, "2021-04-23 12:00:00"),
                       entry(7, "2021-04-23 11:00:00")}),
         0,
         {6, 7, 5}},
        {"digits in strings read like numbers",
         R"({"status":"0","msg":"ok","data":{"count":"1","detail":[)" +
             QJsonDocument(digitStrings).toJson(QJsonDocument::Compact) + "]}}",
         0,
         {31}},
        {"the first 19 characters of a time count",
         listReply(2, {entry(5, "2021-04-23 10:15:00.900"), entry(6, "2021-04-23 10:15:01.100")}),
         0,
         {6, 5}},
        {"schedules of the same second keep the reply's order",
         listReply(3, {entry(5, "2021-04-23 10:15:00"), entry(6, "2021-04-23 10:15:00"),
                       entry(7, "2021-04-23 10:15:00")}),
         0,
         {5, 6, 7}},
        {"a service status keeps the list", R"({"status":204,"msg":"para error"})", 204,
         previousIds},
        {"not JSON", "<html>busy</html>", ERR_PARSE_REPLY, previousIds},
        {"no data", R"({"status":0,"msg":"ok"})", ERR_PARSE_REPLY, previousIds},
        {"data not an object", R"({"status":0,"msg":"ok","data":"[]"})", ERR_PARSE_REPLY,
         previousIds},
        {"no count", R"({"status":0,"msg":"ok","data":{"detail":[]}})", ERR_PARSE_REPLY,
         previousIds},
        {"no detail although count is 1", R"({"status":0,"msg":"ok","data":{"count":1}})",
         ERR_PARSE_REPLY, previousIds},
        {"an element without times", listReply(2, {entry(11, "2021-04-23 10:00:00"), missingTimes}),
         ERR_PARSE_REPLY, previousIds},
        {"an element with a word for a number",
         listReply(2, {entry(11, "2021-04-23 10:00:00"), textualRemain}), ERR_PARSE_REPLY,
         previousIds},
        {"an element that is no object", listReply(1, {QJsonValue(5)}), ERR_PARSE_REPLY,
         previousIds},
        {"a time that does not parse, between good ones",
         listReply(3, {entry(11, "2021-04-23 10:00:00"), entry(12, "23.04.2021 10:00"),
                       entry(13, "2021-04-23 12:00:00")}),
         ERR_PARSE_REPLY, previousIds},
        {"a date that does not exist",
         listReply(2, {entry(11, "2021-04-23 10:00:00"), entry(12, "2021-02-30 10:00:00")}),
         ERR_PARSE_REPLY, previousIds},
        {"a time too short", listReply(1, {entry(11, "2021-04-23 10:00")}), ERR_PARSE_REPLY,
         previousIds},
    };
    fill(owner->userId);
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(runWith(previous), 0);
        ASSERT_EQ(idsOf(request), previousIds);

        EXPECT_EQ(runWith(c.body), c.expected);
        EXPECT_EQ(idsOf(request), c.ids);
    }
}

}  // namespace
