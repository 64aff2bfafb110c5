/*
 * Tests for Webapi_delRepeatPost, whose type picks one of three deletions of repeat-post
 * schedules: one by id, all of a user's, or a set of ids with an action. Each kind posts to its
 * own path, with a form body for the first two and JSON for the set, and reports the reply status
 * through one callback of the request's type. In the fake service only the owner or an
 * administrator may change schedules, an unknown id makes the whole request change nothing, and
 * action 1 also sets the status of the scheduled messages to 1. Every test starts from fresh state
 * with three members holding tokens.
 */
#include "tests/webapi/RecordingCallback.h"
#include "tests/webapi/WebapiTestEnvironment.h"
#include "webapi/Webapi_delRepeatPost.h"

#include <gtest/gtest.h>

namespace {

class DelRepeatPostRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        env = &WebapiTestEnvironment::get();
        ASSERT_TRUE(env->ok());
        env->resetState();
        owner = addMember(QStringLiteral("owner"), 1);
        stranger = addMember(QStringLiteral("stranger"), 1);
        // Role 3 is what lets the administrator delete another member's schedule in the rights
        // test; the other two members have role 1.
        admin = addMember(QStringLiteral("overseer"), 3);
    }

    // Adds the member, issues it a token and returns the fake state's pointer, which the tests
    // read for token and userId.
    FakeMember* addMember(const QString& name, int role) {
        FakeMember member;
        member.userName = name;
        member.role = role;
        FakeMember* added = env->state().addMember(member);
        env->state().issueToken(added);
        return added;
    }

    // A schedule of the owner for a fresh message of his; returns the schedule's id.
    qint32 addSchedule() {
        // Each schedule gets its own message, so a message's status shows whether an action
        // touched exactly that schedule.
        FakeMessage message;
        message.userId = owner->userId;
        message.type = 1;
        message.content = QStringLiteral("宁波港拼箱");
        FakeRepeatPost post;
        post.userId = owner->userId;
        post.parentId = env->state().addMessage(message);
        post.times = 3;
        post.remainTimes = 3;
        return env->state().addRepeatPost(post);
    }

    // Collects the owner's schedule ids in the order the fake state lists them; the tests compare
    // against ordered lists, so that order matters.
    QList<qint32> scheduleIds() const {
        QList<qint32> ids;
        for (const FakeRepeatPost& post : env->state().repeatPosts(owner->userId))
            ids.append(post.id);
        return ids;
    }

    // Clearing first means a count of 1 proves this Run alone reported, and under the request's
    // own type; the reported code is returned.
    qint32 run(Webapi_delRepeatPost& request) {
        callback.clear();
        request.Run();
        EXPECT_EQ(callback.count(), 1);
        EXPECT_EQ(callback.last().type, request.mRequestType);
        return callback.last().code;
    }

    WebapiTestEnvironment* env = nullptr;
    FakeMember* owner = nullptr;
    FakeMember* stranger = nullptr;
    FakeMember* admin = nullptr;
    RecordingCallback callback;
};

TEST_F(DelRepeatPostRequestTest, EachKindSendsItsOwnBodyToItsOwnPath) {
    struct KindCase {
        qint32 type;
        QByteArray path;
        QByteArray contentType;
        QByteArray body;  // %T the token, %U the user id
    };
    // The set kind sends JSON in which token, userid and action are strings while ids stay
    // numbers; the form kinds are url-encoded.
    const KindCase kinds[] = {
        {REQ_DEL_REPEAT_POST, "/vd/msg/delete_repeat_upload", "application/x-www-form-urlencoded",
         "token=%T&userid=%U&id=12"},
        {REQ_DEL_REPEAT_ALL, "/vd/msg/delete_repeat_all", "application/x-www-form-urlencoded",
         "token=%T&userid=%U"},
        {REQ_DEL_MULTI_REPEAT, "/vd/msg/delete_muti_repeat", "application/json",
         R"({"token":"%T","userid":"%U","action":"1","ids":[12,15]})"},
    };
    for (const KindCase& kind : kinds) {
        SCOPED_TRACE(kind.type);
        // The environment is reset for each kind, so requests() holds only the request this kind
        // sent.
        env->reset();
        Webapi_delRepeatPost request(&callback, kind.type);
        request.mPara.token = owner->token.toUtf8();
        request.mPara.userid = owner->userId;
        // Every field is filled for every kind; the expected bodies show that each kind sends only
        // its own fields: id for one, ids and action for a set, and neither for all.
        request.mPara.id = 12;
        request.mPara.ids = {12, 15};
        request.mPara.action = 1;
        // The answer does not matter here: the unknown ids are refused.
        run(request);

        const QList<FakeRequest> sent = env->service().requests();
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].method, "POST");
        EXPECT_EQ(sent[0].path, kind.path);
        EXPECT_EQ(sent[0].header("Content-Type"), kind.contentType);
        QByteArray expected = kind.body;
        // The placeholders are swapped for the owner's real token and user id before comparing
        // bodies byte for byte.
        expected.replace("%T", owner->token.toUtf8())
            .replace("%U", QByteArray::number(owner->userId));
        EXPECT_EQ(sent[0].body, expected);
    }
}

TEST_F(DelRepeatPostRequestTest, AnEmptyIdListSendsAnEmptyArray) {
    Webapi_delRepeatPost request(&callback, REQ_DEL_MULTI_REPEAT);
    request.mPara.token = owner->token.toUtf8();
    request.mPara.userid = owner->userId;
    request.mPara.action = 0;
    // The schedule is added after the request is prepared and is not among its ids, so an empty
    // set must leave it alone.
    const qint32 kept = addSchedule();

    EXPECT_EQ(run(request), 0);

    const QList<FakeRequest> sent = env->service().requests();
    ASSERT_EQ(sent.size(), 1);
    // An empty id list still produces an "ids" key, with the empty array [] after action "0".
    EXPECT_TRUE(sent[0].body.endsWith(R"("action":"0","ids":[]})")) << sent[0].body.toStdString();
    EXPECT_EQ(scheduleIds(), (QList<qint32>{kept}));
}

TEST_F(DelRepeatPostRequestTest, DeletingTakesTheChosenSchedulesAndDealingMarksTheirMessages) {
    const qint32 first = addSchedule();
    const qint32 second = addSchedule();
    const qint32 third = addSchedule();
    const qint32 fourth = addSchedule();
    // The message ids are saved before the schedules go, so their status can still be looked up
    // afterwards.
    const qint64 thirdMessage = env->state().repeatPost(third)->parentId;
    const qint64 firstMessage = env->state().repeatPost(first)->parentId;

    Webapi_delRepeatPost single(&callback, REQ_DEL_REPEAT_POST);
    single.mPara.token = owner->token.toUtf8();
    single.mPara.userid = owner->userId;
    single.mPara.id = second;
    ASSERT_EQ(run(single), 0);
    EXPECT_EQ(scheduleIds(), (QList<qint32>{first, third, fourth}));

    Webapi_delRepeatPost multi(&callback, REQ_DEL_MULTI_REPEAT);
    multi.mPara.token = owner->token.toUtf8();
    multi.mPara.userid = owner->userId;
    multi.mPara.ids = {third};
    multi.mPara.action = 1;
    // Action 1 deletes the third schedule and marks its message with status 1; the first
    // schedule's message stays at 0.
    ASSERT_EQ(run(multi), 0);
    EXPECT_EQ(scheduleIds(), (QList<qint32>{first, fourth}));
    EXPECT_EQ(env->state().message(thirdMessage)->status, 1);
    EXPECT_EQ(env->state().message(firstMessage)->status, 0);

    multi.mPara.ids = {first};
    multi.mPara.action = 0;
    // Action 0 deletes the schedule without marking its message.
    ASSERT_EQ(run(multi), 0);
    EXPECT_EQ(scheduleIds(), (QList<qint32>{fourth}));
    EXPECT_EQ(env->state().message(firstMessage)->status, 0);

    Webapi_delRepeatPost all(&callback, REQ_DEL_REPEAT_ALL);
    all.mPara.token = owner->token.toUtf8();
    all.mPara.userid = owner->userId;
    // Deleting all takes the one remaining schedule, leaving the owner with none.
    ASSERT_EQ(run(all), 0);
    EXPECT_TRUE(scheduleIds().isEmpty());
}

TEST_F(DelRepeatPostRequestTest, OnlyTheOwnerOrTheAdministratorChangesSchedules) {
    const qint32 first = addSchedule();
    const qint32 second = addSchedule();

    struct RightsCase {
        const char* name;
        qint32 type;
        FakeMember* caller;
        QList<qint32> ids;
        qint32 expected;
        QList<qint32> left;
    };
    // A stranger gets 302 for every kind. An unknown id gives 206 and spares even the known id in
    // the same set. The administrator succeeds on the owner's schedule.
    const RightsCase cases[] = {
        {"a stranger deletes one", REQ_DEL_REPEAT_POST, stranger, {first}, 302, {first, second}},
        {"a stranger deletes all", REQ_DEL_REPEAT_ALL, stranger, {}, 302, {first, second}},
        {"a stranger deletes a set", REQ_DEL_MULTI_REPEAT, stranger, {first}, 302, {first, second}},
        {"a set with an unknown id changes nothing",
         REQ_DEL_MULTI_REPEAT,
         owner,
         {first, 99999},
         206,
         {first, second}},
        {"an unknown single id", REQ_DEL_REPEAT_POST, owner, {99999}, 206, {first, second}},
        {"the administrator deletes one", REQ_DEL_REPEAT_POST, admin, {first}, 0, {second}},
    };
    for (const RightsCase& c : cases) {
        SCOPED_TRACE(c.name);
        Webapi_delRepeatPost request(&callback, c.type);
        request.mPara.token = c.caller->token.toUtf8();
        // The userid is always the owner's, so only the token tells the service who is calling.
        request.mPara.userid = owner->userId;
        // value(0) yields 0 for an empty list, so the delete-all case sends id 0.
        request.mPara.id = c.ids.value(0);
        request.mPara.ids = c.ids;
        EXPECT_EQ(run(request), c.expected);
        EXPECT_EQ(scheduleIds(), c.left);
    }
}

// The replies are scripted outright, so only the client's parsing is tested: status may be a
// number or a digit string, and both status and msg must be present.
TEST_F(DelRepeatPostRequestTest, TheStatusIsTheRepliesOwnOrAParseFailure) {
    struct ReplyCase {
        const char* name;
        QByteArray body;
        qint32 expected;
    };
    const ReplyCase cases[] = {
        {"success", R"({"status":0,"msg":"ok"})", 0},
        {"digits in a string", R"({"status":"203","msg":"token invalid"})", 203},
        {"not JSON", "deleted", ERR_PARSE_REPLY},
        {"no msg", R"({"status":0})", ERR_PARSE_REPLY},
        {"no status", R"({"msg":"ok"})", ERR_PARSE_REPLY},
    };
    for (const qint32 type : {REQ_DEL_REPEAT_POST, REQ_DEL_REPEAT_ALL, REQ_DEL_MULTI_REPEAT}) {
        for (const ReplyCase& c : cases) {
            SCOPED_TRACE(std::to_string(type) + " " + c.name);
            // No parameters are set, because the scripted reply answers whatever the request
            // sends.
            Webapi_delRepeatPost request(&callback, type);
            // Each type's path matches the table in the first test, so the scripted reply reaches
            // the right request.
            const QByteArray path = type == REQ_DEL_REPEAT_POST  ? "/vd/msg/delete_repeat_upload"
                                    : type == REQ_DEL_REPEAT_ALL ? "/vd/msg/delete_repeat_all"
                                                                 : "/vd/msg/delete_muti_repeat";
            env->service().script(path, FakeReply::raw(200, c.body, "application/json"));
            EXPECT_EQ(run(request), c.expected);
        }
    }
}

}  // namespace
