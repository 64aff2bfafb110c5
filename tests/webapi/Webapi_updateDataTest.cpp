/*
 * Checks the request that changes a posted message's state: how Webapi_updateData encodes its form
 * body, what the test service does with each action for the owner, another member and the
 * privileged role, and how the reply's status text becomes the callback code. Each test builds one
 * request object and reuses it across rows. update() fills mPara and runs the request, and the
 * callback's last entry is read straight after, so it belongs to the row just run.
 */
#include "tests/webapi/AccountTestSupport.h"
#include "tests/webapi/RecordingCallback.h"
#include "tests/webapi/WebapiTestEnvironment.h"
#include "webapi/Webapi_updateData.h"

#include <gtest/gtest.h>

#include <optional>

using namespace AccountTestSupport;

namespace {

// Every request these tests script or inspect goes to this path on the test service.
const QByteArray kPath = "/vd/msg/update";

class UpdateDataTest : public ::testing::Test {
protected:
    // resetState clears members and messages, so each test starts with only the owner and its
    // fresh token; the ASSERT stops the test if the environment did not come up.
    void SetUp() override {
        env = &WebapiTestEnvironment::get();
        ASSERT_TRUE(env->ok());
        env->resetState();
        member = addMember(env->state(), QStringLiteral("owner"), QStringLiteral("pw"));
        token = env->state().issueToken(member).toUtf8();
    }

    // Stores a message of the given owner and kind in the service state and returns its id; no
    // test reads the content.
    qint64 addMessage(qint32 userId, int type) {
        FakeMessage message;
        message.userId = userId;
        message.type = type;
        message.content = QStringLiteral(u"上海到北京 拼箱");
        return env->state().addMessage(message);
    }

    // Sets all five parameters before each Run, so rows of a table cannot inherit one another's
    // values through the reused request.
    void update(Webapi_updateData& request, const QByteArray& withToken, qint32 id, qint32 action,
                qint32 type, qint32 newType) {
        request.mPara.token = withToken;
        request.mPara.id = id;
        request.mPara.action = action;
        request.mPara.type = type;
        request.mPara.newType = newType;
        request.Run();
    }

    WebapiTestEnvironment* env = nullptr;
    FakeMember* member = nullptr;
    QByteArray token;
    // Records every callback the request makes; the tests read only the latest entry.
    RecordingCallback callback;
};

// One row of the body test: the parameters passed and the exact form fields expected after the
// token.
struct BodyCase {
    const char* name;
    qint32 action;
    qint32 type;
    qint32 newType;
    QByteArray tail;  // the body after "token=...&"
};

TEST_F(UpdateDataTest, AddsTheKindsOnlyWhenATypeIsGiven) {
    // One object for every row, as the dispatcher reuses it: nothing of a run lingers.
    const BodyCase cases[] = {
        {"deal outside the 飞箱 views", 1, 0, 0, "id=812&action=1"},
        {"delete in a 飞箱 view", 2, 10, 10, "id=812&action=2&type=10&newType=10"},
        {"change the kind from 2 to 3", 3, 2, 3, "id=812&action=3&type=2&newType=3"},
        {"deal again outside the 飞箱 views", 1, 0, 0, "id=812&action=1"},
    };
    Webapi_updateData request(&callback);
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // reset clears earlier scripted replies and recorded requests, so the single request
        // counted below is this row's.
        env->reset();
        env->service().script(kPath, FakeReply::service(0));

        // The token holds '+', '=' and '&', which must come out as %2B, %3D and %26 so they cannot
        // split the form; the scripted reply answers whatever the token is.
        update(request, "t+k=&x", 812, c.action, c.type, c.newType);

        const QList<FakeRequest> sent = env->service().requestsFor(kPath);
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].method, "POST");
        EXPECT_EQ(sent[0].header("Content-Type"), "application/x-www-form-urlencoded");
        // Rows with type 0 expect only id and action; rows 2 and 3 add type and newType, and row 4
        // repeats row 1 to show those fields do not linger.
        EXPECT_EQ(sent[0].body, "token=t%2Bk%3D%26x&" + c.tail);
        EXPECT_EQ(callback.last().type, REQ_UPDATE_DATA);
        EXPECT_EQ(callback.last().code, 0);
    }
}

TEST_F(UpdateDataTest, TheServiceChangesOnlyWhatTheMemberMayChange) {
    // The second member owns the messages the owner may not touch, and admin, given role 3, is the
    // privileged role of the fifth row.
    FakeMember* other = addMember(env->state(), QStringLiteral("other"), QStringLiteral("pw"));
    FakeMember* admin = addMember(env->state(), QStringLiteral("admin"), QStringLiteral("pw"));
    admin->role = 3;
    const QByteArray adminToken = env->state().issueToken(admin).toUtf8();

    // The state the message must be in after the run; every message starts with kind 2 and status
    // 0.
    struct Expected {
        std::optional<int> status;  // nullopt: the message is gone
        int type;
    };
    struct Case {
        const char* name;
        qint32 owner;
        QByteArray withToken;
        qint32 action;
        qint32 type;
        qint32 newType;
        qint32 code;
        Expected after;
    };
    // Rows share the service state, but each adds its own message, so one row's change or deletion
    // cannot affect the next.
    const Case cases[] = {
        {"deal with an own message", member->userId, token, 1, 0, 0, 0, {1, 2}},
        {"change the kind of an own message", member->userId, token, 3, 2, 3, 0, {0, 3}},
        {"delete an own message", member->userId, token, 2, 0, 0, 0, {std::nullopt, 0}},
        {"someone else's message", other->userId, token, 1, 0, 0, 303, {0, 2}},
        {"a message of anyone, by the privileged role",
         other->userId,
         adminToken,
         1,
         0,
         0,
         0,
         {1, 2}},
        {"an unknown action", member->userId, token, 9, 0, 0, 204, {0, 2}},
        {"a kind that does not exist", member->userId, token, 3, 2, 7, 204, {0, 2}},
        {"an unknown token", member->userId, "nope", 1, 0, 0, 203, {0, 2}},
        {"no token", member->userId, "", 1, 0, 0, 201, {0, 2}},
    };
    Webapi_updateData request(&callback);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 id = addMessage(c.owner, 2);

        update(request, c.withToken, qint32(id), c.action, c.type, c.newType);

        EXPECT_EQ(callback.last().code, c.code);
        const std::optional<FakeMessage> after = env->state().message(id);
        // A deleted message must be gone from the state, not merely marked; a surviving one must
        // match both status and kind, and refused rows expect the starting values.
        ASSERT_EQ(after.has_value(), c.after.status.has_value());
        if (after) {
            EXPECT_EQ(after->status, *c.after.status);
            EXPECT_EQ(after->type, c.after.type);
        }
    }

    // An id that no row added gets code 206; it is checked apart from the table because there is
    // no message to inspect afterwards.
    update(request, token, 99999, 1, 0, 0);
    EXPECT_EQ(callback.last().code, 206) << "unknown message id";
}

TEST_F(UpdateDataTest, AStatusIsReadFromItsTextAndAnUnreadableReplyIsAParseFailure) {
    struct Case {
        const char* name;
        FakeReply reply;
        qint32 code;
    };
    // A status given as digit text is taken as that number; a reply without msg, even with status
    // 0, or with a non-numeric status is reported as ERR_PARSE_REPLY instead of a service code.
    const Case cases[] = {
        {"status as digits", FakeReply::raw(200, R"({"status":"302","msg":"no"})"), 302},
        {"no msg", FakeReply::raw(200, R"({"status":0})"), ERR_PARSE_REPLY},
        {"status not a number", FakeReply::raw(200, R"({"status":"x","msg":""})"), ERR_PARSE_REPLY},
    };
    Webapi_updateData request(&callback);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The scripted reply stands in for the service's own handling, so the token and id passed
        // below do not affect the code.
        env->service().script(kPath, c.reply);
        update(request, token, 1, 1, 0, 0);
        EXPECT_EQ(callback.last().type, REQ_UPDATE_DATA);
        EXPECT_EQ(callback.last().code, c.code);
    }
}

}  // namespace
