/*
 * Tests the logout request against the fake service. It checks the posted form, that the session
 * ends and the keep-repeat flag is stored, and that every kind of answer still returns 0. It also
 * checks that the transport limits and a cross-thread Abort bound how long DoRequest holds the
 * caller, and that the token is kept out of the log. Each test starts from an empty fake via
 * resetState(). DoRequest returns without using the callback, while Run reports through the
 * callback.
 */
#include "tests/webapi/AccountTestSupport.h"
#include "tests/webapi/RecordingCallback.h"
#include "tests/webapi/WebapiTestEnvironment.h"
#include "webapi/Webapi_AccLogout.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <thread>

using namespace AccountTestSupport;

namespace {

// The path the fake records, which is the "/vd/" base plus "user/logout".
const QByteArray kPath = "/vd/user/logout";

class AccLogoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        env = &WebapiTestEnvironment::get();
        ASSERT_TRUE(env->ok());
        env->resetState();
    }

    // Runs the logout the way the dispatcher does and measures how long the caller waited.
    qint32 logout(Webapi_AccLogout& request, qint64* elapsedMs = nullptr) {
        QElapsedTimer clock;
        clock.start();
        const qint32 result = request.DoRequest();
        if (elapsedMs)
            *elapsedMs = clock.elapsed();
        return result;
    }

    WebapiTestEnvironment* env = nullptr;
    RecordingCallback callback;
};

// Runs once per flag value, each time with a new member, so one pass's token or stored flag cannot
// satisfy the other.
TEST_F(AccLogoutTest, SendsTokenAndKeepRepeatAndEndsTheSession) {
    const bool flags[] = {true, false};
    for (bool keepRepeat : flags) {
        SCOPED_TRACE(keepRepeat ? "keep repeating" : "stop repeating");
        env->reset();
        FakeMember* member =
            addMember(env->state(), QStringLiteral("m%1").arg(keepRepeat), QStringLiteral("pw"));
        // The member's stored flag starts opposite to the one sent, so the check at the end shows
        // that the logout changed it.
        member->keepRepeat = !keepRepeat;
        const QString token = env->state().issueToken(member);
        Webapi_AccLogout request(&callback);
        request.mPara.token = token.toUtf8();
        request.mPara.keepRepeat = keepRepeat;

        EXPECT_EQ(logout(request), 0);

        const QList<FakeRequest> sent = env->service().requestsFor(kPath);
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].method, "POST");
        EXPECT_EQ(sent[0].header("Content-Type"), "application/x-www-form-urlencoded");
        EXPECT_EQ(sent[0].body,
                  "token=" + token.toUtf8() + "&keepRepeat=" + (keepRepeat ? "1" : "0"));
        // A null result means the fake no longer maps the token to a member.
        EXPECT_EQ(env->state().memberByToken(token), nullptr) << "the token still works";
        EXPECT_EQ(env->state().memberCopy(member->userId)->keepRepeat, keepRepeat);
    }
    // The direct form never reports through the callback, and a logout shows no box.
    EXPECT_EQ(callback.count(), 0);
    EXPECT_EQ(env->boxCount(), 0);
}

TEST_F(AccLogoutTest, AnyAnswerOfTheServiceCountsAsDone) {
    const FakeReply replies[] = {
        FakeReply::service(203, {}, "token invalid"),
        FakeReply::page(500),
        FakeReply::page(404),
        FakeReply::raw(200, "not json"),
    };
    Webapi_AccLogout request(&callback);
    // The same request object is reused across all the replies. The token holds "&" and "=", and
    // the body check shows they are percent-encoded.
    request.mPara.token = "a&b=c";
    for (const FakeReply& reply : replies) {
        SCOPED_TRACE(reply.status);
        env->reset();
        env->service().script(kPath, reply);
        EXPECT_EQ(logout(request), 0);
        const QList<FakeRequest> sent = env->service().requestsFor(kPath);
        ASSERT_EQ(sent.size(), 1);
        // A token can never add a parameter.
        EXPECT_EQ(sent[0].body, "token=a%26b%3Dc&keepRepeat=0");
    }
    EXPECT_EQ(callback.count(), 0);
    EXPECT_EQ(env->boxCount(), 0);
}

enum class Peer { SlowService, NothingListening, SilentListener };

struct BoundCase {
    const char* name;
    Peer peer;
    CTimeoutPara timeouts;
    qint32 overallLimit;
};

// Each case leaves the other limits at 15000 ms and sets one limit to 300 ms or the overall limit
// to 400 ms. Finishing under 4000 ms therefore shows that this one limit ended the call.
TEST_F(AccLogoutTest, TheCallerIsHeldNoLongerThanTheLimits) {
    const BoundCase cases[] = {
        {"service slower than the receive limit", Peer::SlowService, {0, 15000, 15000, 300}, 45000},
        {"service slower than the overall limit", Peer::SlowService, {0, 15000, 15000, 15000}, 400},
        {"nothing listening", Peer::NothingListening, {0, 15000, 15000, 15000}, 45000},
        {"listener that never answers the handshake",
         Peer::SilentListener,
         {0, 300, 15000, 15000},
         45000},
    };
    // Held across the loop, which overwrites the logout URL in the shared MiscUtil table.
    UtilStateGuard guard;
    // Accepts TCP connections but never takes part in the TLS handshake.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    quint16 closedPort = 0;
    {
        // Listens only long enough to get a free port. The port is released when the server goes
        // out of scope, so connecting to it finds no listener.
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
        closedPort = closed.serverPort();
    }

    for (const BoundCase& c : cases) {
        SCOPED_TRACE(c.name);
        env->reset();
        // A reference into the shared URL table, so the assignments below change where the request
        // goes.
        QByteArray& url = MiscUtil::instance()->narrowUrl(ServiceUrl::Logout);
        switch (c.peer) {
            case Peer::SlowService: {
                url = env->apiUrl("user/logout");
                FakeReply slow = FakeReply::service(0);
                slow.delayMs = 5000;
                env->service().script(kPath, slow);
                break;
            }
            case Peer::NothingListening:
                url = "https://127.0.0.1:" + QByteArray::number(closedPort) + kPath;
                break;
            case Peer::SilentListener:
                url = "https://127.0.0.1:" + QByteArray::number(silent.serverPort()) + kPath;
                break;
        }
        Webapi_AccLogout request(&callback);
        request.mPara.token = "tok";
        // mTimeouts and mOverallLimit are set directly on the request.
        request.mTimeouts = c.timeouts;
        request.mOverallLimit = c.overallLimit;

        qint64 elapsed = 0;
        EXPECT_EQ(logout(request, &elapsed), 0);
        // The transport looks at its limits about once a second; far below the 5 s the slow
        // service would take, and below the 15 s of the limits not in play.
        EXPECT_LT(elapsed, 4000);
        // Only the slow-service case reaches the fake. The other cases point at the raw listeners.
        if (c.peer == Peer::SlowService) {
            EXPECT_EQ(env->service().requestsFor(kPath).size(), 1);
        }
    }
    EXPECT_EQ(callback.count(), 0);
    EXPECT_EQ(env->boxCount(), 0);
}

TEST_F(AccLogoutTest, AnAbortFromAnotherThreadEndsTheLogoutAndEveryLaterOne) {
    FakeReply slow = FakeReply::service(0);
    slow.delayMs = 5000;
    env->service().script(kPath, slow);
    Webapi_AccLogout request(&callback);
    request.mPara.token = "tok";
    // Waits on its own thread until the fake has the first request, then aborts the request while
    // DoRequest is still blocked on the 5 s reply.
    std::thread closer([this, &request] {
        if (env->service().waitForRequests(1, std::chrono::seconds(10)))
            request.Abort();
    });

    qint64 elapsed = 0;
    EXPECT_EQ(logout(request, &elapsed), 0);
    closer.join();
    EXPECT_LT(elapsed, 3000);

    // Cleared so that the isEmpty check below covers only the second call.
    env->service().clearRequests();
    // The same object after an abort returns at once and sends nothing, so the abort stays in
    // effect.
    EXPECT_EQ(logout(request, &elapsed), 0);
    EXPECT_LT(elapsed, 1000);
    EXPECT_TRUE(env->service().requestsFor(kPath).isEmpty());
}

TEST_F(AccLogoutTest, LogsTheExchangeWithoutTheToken) {
    const QString token = env->state().issueToken(
        addMember(env->state(), QStringLiteral("logger"), QStringLiteral("pw")));
    const qint64 mark = env->logMark();
    Webapi_AccLogout request(&callback);
    request.mPara.token = token.toUtf8();
    ASSERT_EQ(logout(request), 0);

    // Exactly one DEBUG line holds the rest of the body, yet the log never holds the token, so the
    // token is masked rather than the whole line dropped.
    EXPECT_EQ(env->countLogLines(mark, "DEBUG", "LOG_DATA", "&keepRepeat=0"), 1)
        << env->logSince(mark).data();
    EXPECT_FALSE(env->logSince(mark).contains(token.toUtf8()));
}

// Run is the pooled form. It posts only the token, even with keepRepeat set, and reports the
// status through the callback.
TEST_F(AccLogoutTest, ThePooledFormSendsTheTokenOnlyAndDeliversTheStatus) {
    FakeMember* member = addMember(env->state(), QStringLiteral("pooled"), QStringLiteral("pw"));
    const QString token = env->state().issueToken(member);
    Webapi_AccLogout request(&callback);
    request.mPara.token = token.toUtf8();
    request.mPara.keepRepeat = true;

    request.Run();
    request.Run();

    const QList<FakeRequest> sent = env->service().requestsFor(kPath);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].body, "token=" + token.toUtf8());
    const QList<RecordingCallback::Result> results = callback.results();
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[0].data.type, REQ_LOGOUT);
    EXPECT_EQ(results[0].data.code, 0);
    EXPECT_EQ(results[1].data.type, REQ_LOGOUT);
    // The fake answers 203 because the first run ended the token's session.
    EXPECT_EQ(results[1].data.code, 203) << "the token was given up by the first logout";
}

}  // namespace
