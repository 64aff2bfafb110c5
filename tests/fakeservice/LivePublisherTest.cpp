#include "tests/fakeservice/FakeState.h"
#include "tests/fakeservice/LivePublisher.h"
#include "tests/fakeservice/operations/FeedOperations.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QSet>

#include <gtest/gtest.h>

namespace {

TEST(LivePublisher, PublishesFreshMessagesOfTheBoardsCategoriesByItsPosters) {
    FakeState state;
    QRandomGenerator random(7);
    EXPECT_EQ(publishLiveMessage(state, random), 0) << "no posters yet";

    FeedStoreOptions options;
    options.posters = 5;
    options.messages = 20;
    loadFeedStore(state, options);
    QSet<int> types;
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    qint64 lastId = state.messages().last().id;
    for (int i = 0; i < 40; ++i) {
        const qint64 id = publishLiveMessage(state, random);
        ASSERT_GT(id, lastId) << "each new message is the newest";
        lastId = id;
        const auto message = state.message(id);
        ASSERT_TRUE(message.has_value());
        EXPECT_FALSE(message->content.isEmpty());
        EXPECT_GE(message->addTime, before);
        EXPECT_TRUE(
            state.memberById(message->userId)->userName.startsWith(QStringLiteral("poster")));
        types.insert(message->type);
    }
    EXPECT_EQ(types, (QSet<int>{1, 2, 3, 4}));
}

TEST(LivePublisher, AnnouncesAHeadlineFromTheServiceAddress) {
    const QByteArray line = LivePublisher::announcementLine(QStringLiteral("localhost"),
                                                            QStringLiteral("demo"), "{\"type\":1}");
    EXPECT_EQ(line,
              "> local st=require\"util.stanza\"; prosody.core_post_stanza(prosody.hosts["
              "\"localhost\"], st.message({from=\"localhost\",to=\"demo@localhost\","
              "type=\"headline\"}):tag(\"body\"):text(\"{\\\"type\\\":1}\"):up())\n");
    // A name cannot break out of its string.
    EXPECT_TRUE(
        LivePublisher::announcementLine(QStringLiteral("localhost"), QStringLiteral("a\"b\nc"), "x")
            .contains("to=\"a\\\"b\\10c@localhost\""));
}

}  // namespace
