// The chat history against the fake service: pages in order without repeats, stale pages, broken
// dates, the history button and time stamps of a new conversation, and a long conversation kept
// within a bound.
#include "tests/gui/chat/ChatWindowFixture.h"

TEST_F(ChatWindowTest, HistoryPagesGoAboveInOrderWithoutRepeatsUntilTheEnd) {
    const auto [me, other] = friends(QStringLiteral("zheng"), QStringLiteral("feng"));
    addLogs(me, other, 45, QStringLiteral("记录"));
    loginWithChat(me);
    TfrmChat* chat = chatWith(other);
    ASSERT_NE(chat, nullptr);

    // The conversation view shows the newest page, oldest first.
    ASSERT_TRUE(waitFor([&] { return bodies(chat->lstRecv).size() == 20; }, kWait));
    EXPECT_EQ(bodies(chat->lstRecv), numbered(QStringLiteral("记录"), 26, 45));
    EXPECT_TRUE(chat->btnChatLogs->isEnabled());
    // 1618000000123 + 26 minutes, shown in local time without the milliseconds.
    QString expectedDate;
    ChatLogPages::formatCreateDate(QString::number(1618000000123LL + 26 * 60000LL), expectedDate);
    EXPECT_EQ(lines(chat->lstRecv).front(),
              QStringLiteral("(") + expectedDate + QStringLiteral(") ") + other.name + ":");

    chat->btnChatLogs->click();
    ASSERT_FALSE(chat->pnlChatLogs->isHidden());
    ASSERT_TRUE(waitFor([&] { return bodies(chat->pnlChatLogs->edtLogs).size() == 20; }, kWait));
    EXPECT_EQ(bodies(chat->pnlChatLogs->edtLogs), numbered(QStringLiteral("记录"), 26, 45));

    // Two quick clicks: the first one's page is stale and the panel takes the page once.
    chat->pnlChatLogs->btnMore->click();
    chat->pnlChatLogs->btnMore->click();
    ASSERT_TRUE(waitFor([&] { return bodies(chat->pnlChatLogs->edtLogs).size() == 40; }, kWait));
    chat->pnlChatLogs->btnMore->click();
    ASSERT_TRUE(waitFor([&] { return bodies(chat->pnlChatLogs->edtLogs).size() == 45; }, kWait));
    EXPECT_EQ(bodies(chat->pnlChatLogs->edtLogs), numbered(QStringLiteral("记录"), 1, 45));
    EXPECT_TRUE(chat->pnlChatLogs->btnMore->isEnabled());
    const int requests = requestCount("/vd/user/get_chat_logs");
    chat->pnlChatLogs->btnMore->click();
    ASSERT_TRUE(waitFor([&] { return !chat->pnlChatLogs->btnMore->isEnabled(); }, kWait));
    EXPECT_EQ(requestCount("/vd/user/get_chat_logs"), requests + 1);
    EXPECT_EQ(bodies(chat->pnlChatLogs->edtLogs), numbered(QStringLiteral("记录"), 1, 45));
    // The conversation view was not touched by the panel's pages.
    EXPECT_EQ(bodies(chat->lstRecv), numbered(QStringLiteral("记录"), 26, 45));
    chat->resize(chat->size());
    saveScreenshot(chat, QStringLiteral("chat-history"));

    // Closing the panel and opening it again starts from the newest page.
    chat->btnChatLogs->click();
    EXPECT_TRUE(chat->pnlChatLogs->isHidden());
    chat->btnChatLogs->click();
    EXPECT_TRUE(bodies(chat->pnlChatLogs->edtLogs).isEmpty());
    ASSERT_TRUE(waitFor([&] { return bodies(chat->pnlChatLogs->edtLogs).size() == 20; }, kWait));
    EXPECT_TRUE(chat->pnlChatLogs->btnMore->isEnabled());
}

TEST_F(ChatWindowTest, APageForThePeerBeforeASwitchIsDropped) {
    const auto [me, first, second] =
        friends(QStringLiteral("chen"), QStringLiteral("chu"), QStringLiteral("wei"));
    addLogs(me, first, 3, QStringLiteral("甲"));
    addLogs(me, second, 2, QStringLiteral("乙"));
    loginWithChat(me);
    ContactManager::instance().AddLastContact(first.name);
    ContactManager::instance().AddLastContact(second.name);

    const qint64 mark = env->logMark();
    // The window asks for the first peer's page; the member moves to the second peer before
    // that page can arrive.
    window->chat()->OpenChatWindow(first.name);
    TfrmChat* chat = window->chat()->chatWindow();
    ASSERT_NE(chat, nullptr);
    QList<QListWidgetItem*> rows =
        chat->pnlList->lbxContacts->findItems(second.name, Qt::MatchExactly);
    ASSERT_EQ(rows.size(), 1);
    chat->pnlList->lbxContacts->setCurrentItem(rows.front());
    chat->lbxContactsClick();
    EXPECT_EQ(chat->currentPeer(), second.name);

    ASSERT_TRUE(waitFor([&] { return requestCount("/vd/user/get_chat_logs") >= 2; }, kWait));
    ASSERT_TRUE(waitFor([&] { return bodies(chat->lstRecv).size() == 2; }, kWait));
    EXPECT_EQ(bodies(chat->lstRecv), numbered(QStringLiteral("乙"), 1, 2));
    ASSERT_TRUE(waitFor(
        [&] { return env->countLogLines(mark, "DEBUG", "LOG_CHATUI", "dropped") >= 1; }, kWait));
    QTest::qWait(0);
    EXPECT_EQ(bodies(chat->lstRecv), numbered(QStringLiteral("乙"), 1, 2));
}

TEST_F(ChatWindowTest, AnEntryWithABrokenDateIsShownAsReceivedAndTheRestOfThePageToo) {
    const auto [me, other] = friends(QStringLiteral("jiang"), QStringLiteral("shen"));
    loginWithChat(me);

    auto entry = [&](qint64 id, const QString& date, const QString& text) {
        return QJsonObject{{"messageId", id},
                           {"sender", other.name},
                           {"receiver", me.name},
                           {"createDate", date},
                           {"content", text}};
    };
    // The reply's order is newest first.
    const QJsonArray page{entry(3, QStringLiteral("1618000300000"), QStringLiteral("第三条")),
                          entry(2, QStringLiteral("2021-04-10 坏"), QStringLiteral("第二条")),
                          entry(1, QStringLiteral("1618000100000"), QStringLiteral("第一条"))};
    env->service().script(
        "/vd/user/get_chat_logs",
        FakeReply::service(0,
                           QString::fromUtf8(QJsonDocument(page).toJson(QJsonDocument::Compact))));
    const qint64 mark = env->logMark();
    TfrmChat* chat = chatWith(other);
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(waitFor([&] { return bodies(chat->lstRecv).size() == 3; }, kWait));
    EXPECT_EQ(bodies(chat->lstRecv),
              (QStringList{QStringLiteral("第一条"), QStringLiteral("第二条"),
                           QStringLiteral("第三条")}));
    EXPECT_EQ(lines(chat->lstRecv)[2],
              QStringLiteral("(2021-04-10 坏) ") + other.name + QStringLiteral(":"));
    EXPECT_TRUE(
        waitFor([&] { return env->countLogLines(mark, "WARN", "LOG_CHATUI", "2021-04-10") == 1; }));
}

// A first exchange with a contact without history: "聊天记录" is there as soon as a line is, and
// every line shows its time in the one form the history uses.
TEST_F(ChatWindowTest, AFirstExchangeHasItsHistoryButtonAndOneTimeForm) {
    const auto [me, other] = friends(QStringLiteral("miao"), QStringLiteral("fu"));
    TestXmppClient* peer = online(other);
    TfrmChat* chat = nullptr;
    ASSERT_NO_FATAL_FAILURE(openChatShown(me, other, chat));
    ASSERT_TRUE(waitFor([&] { return !chat->btnChatLogs->isEnabled(); }, kWait))
        << "the empty first page never came";

    ASSERT_NO_FATAL_FAILURE(clickInput(chat));
    MemberPath::commitText(QStringLiteral("你好"));
    MemberPath::pressKey(Qt::Key_Return);
    ASSERT_TRUE(peerGot(peer, {QStringLiteral("你好")}));
    EXPECT_TRUE(chat->btnChatLogs->isEnabled());
    peer->sendMessage(addressOf(me), gloox::Message::Chat, "你好，请讲");
    ASSERT_TRUE(waitFor([&] { return bodies(chat->lstRecv).size() == 2; }, kWait));

    static const QRegularExpression header(
        QStringLiteral("^\\(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\) (\\S+):$"));
    const QStringList all = lines(chat->lstRecv);
    ASSERT_EQ(all.size(), 4);
    for (int i : {0, 2}) {
        SCOPED_TRACE(all[i].toStdString());
        EXPECT_TRUE(header.match(all[i]).hasMatch());
    }
    QTest::mouseClick(chat->btnChatLogs, Qt::LeftButton);
    EXPECT_FALSE(chat->pnlChatLogs->isHidden());
}

// A window left open through a long conversation keeps its newest lines and no undo steps, so
// what it holds stays bounded however many messages arrive.
TEST_F(ChatWindowTest, ALongConversationKeepsItsNewestLinesWithinABound) {
    const auto [me, other] = friends(QStringLiteral("chang"), QStringLiteral("jiu"));
    TfrmChat* chat = nullptr;
    ASSERT_NO_FATAL_FAILURE(openChatShown(me, other, chat));
    // Two lines each (sender and time, then the text): twice what the view keeps.
    const int messages = TfrmChat::ConversationBlocks;
    for (int i = 1; i <= messages; ++i)
        chat->OnRecvMessage(other.name, QStringLiteral("第%1条：苏州到上海").arg(i));

    const QTextDocument* document = chat->lstRecv->document();
    EXPECT_LE(document->blockCount(), TfrmChat::ConversationBlocks);
    EXPECT_EQ(document->availableUndoSteps(), 0);
    const QStringList shown = lines(chat->lstRecv);
    ASSERT_GE(shown.size(), TfrmChat::ConversationBlocks - 1);
    EXPECT_EQ(shown.last(), QStringLiteral("  第%1条：苏州到上海").arg(messages));
    EXPECT_EQ(shown[shown.size() - 3], QStringLiteral("  第%1条：苏州到上海").arg(messages - 1));
}
