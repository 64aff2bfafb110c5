// The chat window's history bookkeeping: which page is still wanted, the panel's order without
// repeats, and how an entry's time is shown.
#include "gui/chat/ChatLogPages.h"

#include <QByteArray>
#include <QDateTime>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

ChatLog entry(qint64 id) {
    ChatLog log;
    log.messageId = id;
    log.content = QString::number(id);
    return log;
}

QList<ChatLog> ids(std::initializer_list<qint64> list) {
    QList<ChatLog> out;
    for (qint64 id : list)
        out.append(entry(id));
    return out;
}

QList<qint64> idsOf(const QList<ChatLog>& list) {
    QList<qint64> out;
    for (const ChatLog& log : list)
        out.append(log.messageId);
    return out;
}

// Local time is UTC+8 while it lives.
class ChinaTime {
public:
    ChinaTime() : mSaved(qgetenv("TZ")), mHad(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", "CST-8");
        tzset();
    }
    ~ChinaTime() {
        if (mHad)
            qputenv("TZ", mSaved);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray mSaved;
    bool mHad;
};

}  // namespace

TEST(ChatLogPagesTest, OnlyTheNewestRequestOfAViewForItsPeerIsWanted) {
    ChatLogPages pages;
    const qint64 first = pages.begin(ChatLogPages::ConversationView, QStringLiteral("li"));
    const qint64 second = pages.begin(ChatLogPages::ConversationView, QStringLiteral("wang"));
    const qint64 panel = pages.begin(ChatLogPages::HistoryPanel, QStringLiteral("wang"));
    struct Case {
        int view;
        const char* peer;
        qint64 seq;
        bool wanted;
    } cases[] = {
        {ChatLogPages::ConversationView, "li", first, false},    // the member moved on
        {ChatLogPages::ConversationView, "wang", first, false},  // an older request's page
        {ChatLogPages::ConversationView, "wang", second, true},
        {ChatLogPages::ConversationView, "li", second, false},  // not the peer asked for
        {ChatLogPages::HistoryPanel, "wang", second, false},    // another view's number
        {ChatLogPages::HistoryPanel, "wang", panel, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.view << " " << c.peer << " " << c.seq);
        EXPECT_EQ(pages.isWanted(c.view, QString::fromLatin1(c.peer), c.seq), c.wanted);
    }
    pages.forget(ChatLogPages::HistoryPanel);
    EXPECT_FALSE(pages.isWanted(ChatLogPages::HistoryPanel, QStringLiteral("wang"), panel));
    EXPECT_TRUE(pages.isWanted(ChatLogPages::ConversationView, QStringLiteral("wang"), second));
}

TEST(ChatLogPagesTest, HistoryPagesStayInMessageOrderWithoutRepeats) {
    ChatLogPages pages;
    EXPECT_EQ(pages.historyCursor(), 0);
    // The newest page comes oldest first; later pages in the reply's order (newest first).
    EXPECT_EQ(pages.addHistoryPage(ids({41, 42, 43})), 3);
    EXPECT_EQ(pages.historyCursor(), 41);
    EXPECT_EQ(pages.addHistoryPage(ids({40, 39, 38})), 3);
    EXPECT_EQ(pages.historyCursor(), 38);
    // The same page again (a repeated request) and an overlapping one add only what is new.
    EXPECT_EQ(pages.addHistoryPage(ids({40, 39, 38})), 0);
    EXPECT_EQ(pages.addHistoryPage(ids({38, 37, 37})), 1);
    EXPECT_EQ(idsOf(pages.history()), (QList<qint64>{37, 38, 39, 40, 41, 42, 43}));
    pages.clearHistory();
    EXPECT_TRUE(pages.history().isEmpty());
    EXPECT_EQ(pages.historyCursor(), 0);
}

TEST(ChatLogPagesTest, CreateDatesAreShownInLocalTimeOrAsReceivedWhenBroken) {
    ChinaTime china;
    struct Case {
        const char* createDate;
        bool ok;
        const char* shown;
    } cases[] = {
        {"1618000000123", true, "2021-04-10 04:26:40"},  // 20:26:40.123 UTC, 9 April 2021
        {"1618000000999", true, "2021-04-10 04:26:40"},  // milliseconds dropped, not rounded
        {"0", true, "1970-01-01 08:00:00"},
        {"", false, ""},
        {" 1618000000123", false, " 1618000000123"},
        {"1618000000123 ", false, "1618000000123 "},
        {"2021-04-10 04:26:40", false, "2021-04-10 04:26:40"},
        {"1.6e12", false, "1.6e12"},
        {"99999999999999999999999", false, "99999999999999999999999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.createDate);
        QString shown;
        EXPECT_EQ(ChatLogPages::formatCreateDate(QString::fromLatin1(c.createDate), shown), c.ok);
        EXPECT_EQ(shown, QString::fromLatin1(c.shown));
    }
}
