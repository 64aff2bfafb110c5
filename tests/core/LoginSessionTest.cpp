// The member's login as the service sees it: which refusals count, and only once per login.
#include "core/LoginSession.h"

#include <gtest/gtest.h>

#include <functional>

TEST(LoginSession, OnlyTheTokenStatusesAreRefusals) {
    for (const qint32 code : {201, 202, 203})
        EXPECT_TRUE(LoginSession::isRefusal(code)) << code;
    for (const qint32 code : {0, 103, 200, 204, 301, 8001, 8004, 8006, -1})
        EXPECT_FALSE(LoginSession::isRefusal(code)) << code;
}

TEST(LoginSession, TheFirstRefusalOfTheCurrentLoginCountsOnce) {
    const QDateTime t1 = QDateTime::fromString(QStringLiteral("2024-05-06T09:15:00"), Qt::ISODate);
    const QDateTime t2 = t1.addSecs(60);
    struct Step {
        const char* what;
        std::function<bool(LoginSession&, quint32 first)> act;  // true: told to the member
        bool told;
        bool lapsedAfter;
    };
    // Each case starts from a session begun once (number `first`).
    const Step steps[] = {
        {"before any refusal", [](LoginSession&, quint32) { return false; }, false, false},
        {"refused", [&](LoginSession& s, quint32 n) { return s.noteRefusal(n, t1); }, true, true},
        {"refused again", [&](LoginSession& s, quint32 n) { return s.noteRefusal(n, t2); }, false,
         true},
        // A request still under way from the login before the new one.
        {"stale after a new login",
         [&](LoginSession& s, quint32 n) {
             s.begin();
             return s.noteRefusal(n, t2);
         },
         false, false},
        {"the new login refused",
         [&](LoginSession& s, quint32) { return s.noteRefusal(s.current(), t2); }, true, true},
        // After a log-out nothing counts, not even a request of the last login.
        {"after a log-out",
         [&](LoginSession& s, quint32) {
             const quint32 last = s.current();
             s.end();
             return s.noteRefusal(last, t2) || s.noteRefusal(0, t2);
         },
         false, false},
    };
    LoginSession session;
    // Before any login (the update check, a registration) nothing is a lapsed login.
    EXPECT_EQ(session.current(), 0u);
    EXPECT_FALSE(session.noteRefusal(0, t1));
    EXPECT_FALSE(session.lapsed());
    const quint32 first = session.begin();
    EXPECT_NE(first, 0u);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(step.act(session, first), step.told);
        EXPECT_EQ(session.lapsed(), step.lapsedAfter);
    }
}

TEST(LoginSession, TheLapseKeepsTheTimeOfTheFirstRefusal) {
    const QDateTime t1 = QDateTime::fromString(QStringLiteral("2024-05-06T09:15:00"), Qt::ISODate);
    LoginSession session;
    const quint32 n = session.begin();
    EXPECT_TRUE(session.lapsedSince().isNull());
    session.noteRefusal(n, t1);
    session.noteRefusal(n, t1.addSecs(300));
    EXPECT_EQ(session.lapsedSince(), t1);
    EXPECT_NE(session.begin(), n);
    EXPECT_TRUE(session.lapsedSince().isNull());
}
