// What becomes of a text when the link fails: the session taken over, a chat server that restarts
// under an open chat, texts sent while the link is dead marked and delivered once it is back, a
// message given up told in the main window and marked once its conversation is shown, the reason
// a message came back shown with its conversation only, and what the peer wrote meanwhile read
// again. Messages a run before left waiting are told and marked as those of this run; the
// service's record read again shows a message the server took twice once. A message left waiting
// when another member logs in is kept marked for its sender.
#include "tests/gui/chat/ChatWindowFixture.h"

#include "chat/ChatOutboxStore.h"
#include "core/ChatMarkStore.h"
#include "platform/UserFolders.h"

// A second login with the client's own address takes the session over, and nothing connects
// again by itself: a text sent now is shown, marked as not sent, and the member is told why.
TEST_F(ChatWindowTest, ATextSentAfterTheSessionWasTakenOverIsMarkedNotSent) {
    const auto [me, other] = friends(QStringLiteral("zhou"), QStringLiteral("wu"));
    loginWithChat(me);
    TfrmChat* chat = chatWith(other);
    ASSERT_NE(chat, nullptr);

    TestXmppClient::Settings settings;
    settings.jid = (me.name + QStringLiteral("@localhost/VD")).toStdString();
    settings.password = me.password.toStdString();
    settings.port = s_server->port();
    settings.caFile = TestSupport::certPath(QStringLiteral("ca.crt")).toStdString();
    mPeers.push_back(std::make_unique<TestXmppClient>(settings));
    mPeers.back()->start();
    ASSERT_TRUE(waitFor([this] { return !window->chat()->mChatConnected; }, kWait));

    const QString text = QStringLiteral("明天几点装车？");
    chat->composer->edtSend->setPlainText(text);
    chat->composer->send->click();
    EXPECT_TRUE(chat->composer->edtSend->toPlainText().isEmpty());
    EXPECT_TRUE(bodies(chat->lstRecv).contains(text));
    ASSERT_TRUE(waitFor(
        [&] { return chat->lstRecv->toPlainText().contains(ChatSendMarks::FailedMark); }, kWait));
    EXPECT_FALSE(chat->lstRecv->toPlainText().contains(ChatSendMarks::WaitingMark))
        << chat->lstRecv->toPlainText().toStdString();
    EXPECT_TRUE(chat->composer->lblSendNote->text().contains(QStringLiteral("未发送")));
}

// The chat server restarts while a chat is open: the main window says the chat is down and the
// contacts turn grey; the chat comes back by itself, the board reads its view again, and the
// conversation goes on in the same window, both ways.
TEST_F(ChatWindowTest, AfterTheChatServerRestartsTheOpenChatGoesOnWithoutARestart) {
    const auto [me, other] = friends(QStringLiteral("qian"), QStringLiteral("sun"));
    online(other);
    loginWithChat(me);
    TfrmChat* chat = chatWith(other);
    ASSERT_NE(chat, nullptr);
    ContactManager& contacts = ContactManager::instance();
    ASSERT_TRUE(waitFor([&] { return contacts.GetStatus(other.name) == 1; }, kWait));
    ChatStatusNote* note = window->chat()->lblChatStatus;
    EXPECT_TRUE(note->isHidden());
    const int pages = requestCount("/vd/msg/get_sub");

    ASSERT_TRUE(s_server->restart()) << s_server->lastError().toStdString();
    ASSERT_TRUE(waitFor([&] { return !window->chat()->mChatConnected; }, kWait));
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), QStringLiteral("聊天已断开，正在重新连接…"));
    EXPECT_EQ(contacts.GetStatus(other.name), 0);
    saveScreenshot(chat, QStringLiteral("chat-disconnected"));

    // Back by itself after the first pause.
    ASSERT_TRUE(waitFor([&] { return window->chat()->mChatConnected; }, 20s))
        << s_server->logText().right(2000).toStdString();
    EXPECT_TRUE(note->isHidden());
    EXPECT_TRUE(waitForRequests("/vd/msg/get_sub", pages + 1));
    EXPECT_EQ(window->chat()->chatWindow(), chat);

    // The contact logs in again too, and the conversation goes on.
    TestXmppClient* peer = online(other);
    ASSERT_TRUE(waitFor([&] { return contacts.GetStatus(other.name) == 1; }, kWait));
    peer->sendMessage(addressOf(me), gloox::Message::Chat, "服务器重启后还能聊吗？");
    ASSERT_TRUE(waitFor(
        [&] { return bodies(chat->lstRecv).contains(QStringLiteral("服务器重启后还能聊吗？")); },
        kWait));
    chat->composer->edtSend->setPlainText(QStringLiteral("能，照常"));
    chat->composer->send->click();
    ASSERT_TRUE(peerGot(peer, {QStringLiteral("能，照常")}));
    saveScreenshot(chat, QStringLiteral("chat-reconnected"));
}

// A text refused while the chat was down says so until the chat is back; then the note goes
// and the kept text goes out with the next Enter.
// The link to the chat server stalls both ways and then cannot be reached: what the member
// sends meanwhile leaves the input at once (a second text is never run together with the first),
// is marked as not yet delivered once the dead link is noticed, and reaches the contact once, in
// order, when the link is back; the marks and the note then go.
TEST_F(ChatWindowTest, TextsSentWhileTheLinkIsDeadAreMarkedAndArriveOnceWhenItIsBack) {
    const auto [me, other] = friends(QStringLiteral("ding"), QStringLiteral("tian"));
    TestXmppClient* peer = online(other);
    mRelay = std::make_unique<StallingRelay>(s_server->port());
    ClientSettings settings = MiscUtil::instance()->clientSettings();
    settings.xmppPort = mRelay->port();
    MiscUtil::instance()->setClientSettings(settings);
    TfrmChat* chat = nullptr;
    ASSERT_NO_FATAL_FAILURE(openChatShown(me, other, chat));
    const auto marks = [&] {
        return chat->lstRecv->toPlainText().count(ChatSendMarks::WaitingMark);
    };

    mRelay->stallCurrent(StallingRelay::Stall::BothWays);
    mRelay->setAccepting(false);
    ASSERT_NO_FATAL_FAILURE(clickInput(chat));
    MemberPath::commitText(QStringLiteral("b3-drop"));
    MemberPath::pressKey(Qt::Key_Return);
    EXPECT_TRUE(chat->composer->edtSend->toPlainText().isEmpty());
    EXPECT_EQ(bodies(chat->lstRecv), QStringList{QStringLiteral("b3-drop")});
    ASSERT_TRUE(waitFor([&] { return !window->chat()->mChatConnected; }, 30s));
    ASSERT_TRUE(waitFor([&] { return marks() == 1; }, kWait));
    EXPECT_EQ(chat->composer->lblSendNote->text(),
              QStringLiteral("聊天连接中断，消息将在连接恢复后自动发送"));

    MemberPath::commitText(QStringLiteral("b4-after"));
    MemberPath::pressKey(Qt::Key_Return);
    EXPECT_TRUE(chat->composer->edtSend->toPlainText().isEmpty());
    EXPECT_EQ(bodies(chat->lstRecv),
              (QStringList{QStringLiteral("b3-drop"), QStringLiteral("b4-after")}));
    EXPECT_EQ(marks(), 2);
    saveScreenshot(chat, QStringLiteral("chat-waiting"));

    mRelay->setAccepting(true);
    ASSERT_TRUE(waitFor([&] { return window->chat()->mChatConnected; }, 20s));
    EXPECT_TRUE(peerGot(peer, {QStringLiteral("b3-drop"), QStringLiteral("b4-after")}));
    ASSERT_TRUE(waitFor([&] { return marks() == 0; }, kWait));
    EXPECT_TRUE(chat->composer->lblSendNote->text().isEmpty())
        << chat->composer->lblSendNote->text().toStdString();
    EXPECT_EQ(chat->composer->edtSend->toPlainText(), QString());
    saveScreenshot(chat, QStringLiteral("chat-delivered"));
}

// A message that waits is given up (the member logged out) after he closed the chat window: the
// main window's status bar names the contact and the count until the member opens that chat again,
// where the line stands marked as not sent.
TEST_F(ChatWindowTest, AMessageGivenUpWithNoChatWindowIsToldAndMarkedWhenItsChatOpens) {
    const auto [me, other] = friends(QStringLiteral("shen"), QStringLiteral("han"));
    ASSERT_NO_FATAL_FAILURE(loginThroughRelay(me));
    TfrmChat* chat = chatWith(other);
    ASSERT_NE(chat, nullptr);
    const QString text = QStringLiteral("下午三点到货场");
    ASSERT_NO_FATAL_FAILURE(writeWhileTheLinkIsDead(chat, text));
    chat->close();
    ASSERT_TRUE(waitFor([this] { return window->chat()->chatWindow() == nullptr; }, kWait));
    ChatUnsentNote* note = window->chat()->lblChatUnsent;
    EXPECT_TRUE(note->isHidden());

    ASSERT_NO_FATAL_FAILURE(logOutAndBackIn(
        me, note, QStringLiteral("发给 ") + other.name + QStringLiteral(" 的 1 条消息未发送")));
    chat = chatWith(other);
    ASSERT_NE(chat, nullptr);
    EXPECT_TRUE(note->isHidden());
    ASSERT_NO_FATAL_FAILURE(expectMarkedNotSent(chat, text));
}

// The same while the chat window shows another contact: that contact's input says nothing of it,
// the status bar names the contact it was for, and choosing him in the list shows the line marked.
TEST_F(ChatWindowTest, AMessageGivenUpForAContactNotShownIsToldUntilHeIsChosen) {
    const auto [me, first, second] =
        friends(QStringLiteral("jiang"), QStringLiteral("bai"), QStringLiteral("yao"));
    ASSERT_NO_FATAL_FAILURE(loginThroughRelay(me));
    ASSERT_NE(chatWith(second), nullptr);
    TfrmChat* chat = chatWith(first);
    ASSERT_NE(chat, nullptr);
    const QString text = QStringLiteral("货已装好");
    ASSERT_NO_FATAL_FAILURE(writeWhileTheLinkIsDead(chat, text));
    ASSERT_NO_FATAL_FAILURE(clickContact(chat, second.name));
    ASSERT_EQ(chat->currentPeer(), second.name);
    ChatUnsentNote* note = window->chat()->lblChatUnsent;

    ASSERT_NO_FATAL_FAILURE(logOutAndBackIn(
        me, note, QStringLiteral("发给 ") + first.name + QStringLiteral(" 的 1 条消息未发送")));
    EXPECT_FALSE(chat->composer->lblSendNote->text().contains(QStringLiteral("未发送")))
        << chat->composer->lblSendNote->text().toStdString();
    EXPECT_FALSE(chat->lstRecv->toPlainText().contains(text));
    ASSERT_EQ(window->chat()->chatWindow(), chat);

    ASSERT_TRUE(MemberPath::showAndActivate(chat));
    ASSERT_NO_FATAL_FAILURE(clickContact(chat, first.name));
    EXPECT_TRUE(note->isHidden());
    ASSERT_NO_FATAL_FAILURE(expectMarkedNotSent(chat, text));
}

// The reason a message came back stands below the input with the conversation it was sent in:
// choosing another contact, who is online and gets the member's texts, hides it; choosing the
// first contact again shows it again.
TEST_F(ChatWindowTest, TheReasonAMessageCameBackGoesWithItsConversation) {
    const auto [me, away, there] =
        friends(QStringLiteral("lin"), QStringLiteral("fang"), QStringLiteral("gao"));
    TestXmppClient* therePeer = online(there);
    TfrmChat* chat = nullptr;
    ASSERT_NO_FATAL_FAILURE(openChatShown(me, away, chat));
    ContactManager::instance().AddLastContact(there.name);
    chat->updateLastContatctUI();
    ASSERT_EQ(chat->pnlList->lbxContacts->count(), 2);
    const QLabel* note = chat->composer->lblSendNote;
    const QString reason = QStringLiteral("对方不在线，服务器退回了消息，消息未送达");

    // The server keeps nothing for a contact who is not there: it sends the message back.
    ASSERT_NO_FATAL_FAILURE(clickInput(chat));
    MemberPath::typeText(QStringLiteral("anybody there"));
    MemberPath::pressKey(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return note->text() == reason; }, kWait))
        << note->text().toStdString();

    ASSERT_NO_FATAL_FAILURE(clickContact(chat, there.name));
    ASSERT_EQ(chat->currentPeer(), there.name);
    EXPECT_TRUE(note->text().isEmpty()) << note->text().toStdString();
    ASSERT_NO_FATAL_FAILURE(clickInput(chat));
    MemberPath::typeText(QStringLiteral("hello gao"));
    MemberPath::pressKey(Qt::Key_Return);
    EXPECT_TRUE(peerGot(therePeer, {QStringLiteral("hello gao")}));
    EXPECT_TRUE(note->text().isEmpty()) << note->text().toStdString();

    ASSERT_NO_FATAL_FAILURE(clickContact(chat, away.name));
    ASSERT_EQ(chat->currentPeer(), away.name);
    EXPECT_EQ(note->text().toStdString(), reason.toStdString());
}

// The peer writes while the member's link is dead, on a server that cannot resume the stream: his
// messages went into the dead connection, and the service's history holds them. Once the link is
// back the open conversation is read again and shows them, once each, in order.
TEST_F(ChatWindowTest, WhatThePeerWroteWhileTheLinkWasDeadIsShownOnceItIsBack) {
    const auto [me, other] = friends(QStringLiteral("lei"), QStringLiteral("yun"));
    TestXmppClient* peer = online(other);
    mRelay = std::make_unique<StallingRelay>(s_server->port());
    ClientSettings settings = MiscUtil::instance()->clientSettings();
    settings.xmppPort = mRelay->port();
    MiscUtil::instance()->setClientSettings(settings);
    TfrmChat* chat = nullptr;
    ASSERT_NO_FATAL_FAILURE(openChatShown(me, other, chat));
    // The conversation's first (empty) page has come before the service holds anything: a page
    // that came late would show the messages written below before the link is back.
    ASSERT_TRUE(waitFor([&] { return !chat->btnChatLogs->isEnabled(); }, kWait))
        << "the empty first page never came";

    mRelay->stallCurrent(StallingRelay::Stall::BothWays);
    mRelay->setAccepting(false);
    const QStringList missed{QStringLiteral("断线时-1"), QStringLiteral("断线时-2")};
    qint64 at = QDateTime::currentMSecsSinceEpoch();
    for (const QString& text : missed) {
        peer->sendMessage(addressOf(me), gloox::Message::Chat, text.toStdString());
        // As the service stores them.
        FakeChatLog log;
        log.sender = other.name;
        log.receiver = me.name;
        log.createDate = ++at;
        log.content = text;
        env->state().addChatLog(log);
    }
    // The member writes: the probe after it goes unanswered and the link is taken for dead.
    ASSERT_NO_FATAL_FAILURE(clickInput(chat));
    MemberPath::commitText(QStringLiteral("在吗"));
    MemberPath::pressKey(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !window->chat()->mChatConnected; }, 30s));
    EXPECT_FALSE(bodies(chat->lstRecv).contains(missed[0]));

    mRelay->setAccepting(true);
    ASSERT_TRUE(waitFor([&] { return window->chat()->mChatConnected; }, 20s));
    ASSERT_TRUE(waitFor([&] { return bodies(chat->lstRecv).contains(missed[1]); }, kWait))
        << bodies(chat->lstRecv).join(u'|').toStdString();
    const QStringList shown = bodies(chat->lstRecv);
    EXPECT_EQ(shown.count(missed[0]), 1);
    EXPECT_EQ(shown.count(missed[1]), 1);
    EXPECT_LT(shown.indexOf(missed[0]), shown.indexOf(missed[1]));
    EXPECT_EQ(shown.count(QStringLiteral("在吗")), 1);
}

// The member's message waits for a dead link when another member logs in to the program (a
// lapsed login taken up by another account): the chat thread gives it up for the next member,
// and it is kept marked for its sender, whose chat shows it again when he is back.
TEST_F(ChatWindowTest, AMessageLeftWaitingWhenAnotherMemberLogsInIsKeptMarkedForItsSender) {
    const auto [me, other] = friends(QStringLiteral("fang"), QStringLiteral("qiu"));
    const ChatAccount next = account(QStringLiteral("tang"));
    loginThroughRelay(me);
    TfrmChat* chat = chatWith(other);
    ASSERT_NE(chat, nullptr);
    const QString text = QStringLiteral("明早发车");
    ASSERT_NO_FATAL_FAILURE(writeWhileTheLinkIsDead(chat, text));

    // The next member's login, as the main window follows it.
    MiscUtil::instance()->localUserInfo.username = next.name;
    MiscUtil::instance()->localUserInfo.password = next.password;
    window->chat()->followChatMember();
    const QString marks = UserFolders::dataDir() + QStringLiteral("/ChatMarks");
    ASSERT_TRUE(waitFor(
        [&] {
            const QList<ChatMarkStore::Mark> kept = ChatMarkStore(marks).marks(me.name);
            return kept.size() == 1 && kept.front().text == text && kept.front().to == other.name;
        },
        kWait))
        << "the message given up for the next member was not kept for its sender";
    EXPECT_TRUE(ChatMarkStore(marks).marks(next.name).isEmpty());
}

// The run before was closed while two messages to the contact waited; he has gone meanwhile, and
// the chat server keeps nothing for him: after the login both go out and are sent back. The main
// window says so; when he writes again, the chat window that opens for him shows both lines of the
// service's record marked as not delivered, once each, in this run and after the next restart.
TEST_F(ChatWindowTest, MessagesOfARunBeforeThatAreSentBackAreToldAndMarkedWhenTheirChatOpens) {
    const auto [me, other] = friends(QStringLiteral("xu"), QStringLiteral("lu"));
    const QStringList texts{QStringLiteral("今晚能到吗"), QStringLiteral("请回电话")};
    QList<ChatOutboxStore::Message> kept;
    for (int i = 0; i < texts.size(); ++i)
        kept.append({QStringLiteral("tv-before-%1-%2").arg(me.name).arg(i), other.name, texts[i]});
    ASSERT_TRUE(ChatOutboxStore(UserFolders::dataDir() + QStringLiteral("/ChatOutbox"))
                    .keep(me.name, kept));

    loginWithChat(me);
    ChatUnsentNote* note = window->chat()->lblChatUnsent;
    const QString told =
        QStringLiteral("发给 ") + other.name + QStringLiteral(" 的 2 条消息未发送");
    ASSERT_TRUE(waitFor([&] { return note->isVisible() && note->text() == told; }, kWait))
        << "the member was not told of the messages sent back: " << note->text().toStdString();
    // As the service stores what the server took.
    qint64 at = QDateTime::currentMSecsSinceEpoch();
    for (const QString& text : texts) {
        FakeChatLog log;
        log.sender = me.name;
        log.receiver = other.name;
        log.createDate = ++at;
        log.content = text;
        env->state().addChatLog(log);
    }

    TestXmppClient* peer = online(other);
    peer->sendMessage(addressOf(me), gloox::Message::Chat, "刚才没在线");
    ASSERT_TRUE(waitFor([this] { return window->chat()->chatWindow() != nullptr; }, kWait));
    TfrmChat* chat = window->chat()->chatWindow();
    ASSERT_TRUE(waitFor(
        [&] { return chat->lstRecv->toPlainText().count(ChatSendMarks::UnavailableMark) == 2; },
        kWait))
        << chat->lstRecv->toPlainText().toStdString();
    const QStringList shown = bodies(chat->lstRecv);
    for (const QString& text : texts)
        EXPECT_EQ(shown.count(text), 1) << shown.join(u'|').toStdString();
    EXPECT_FALSE(chat->lstRecv->toPlainText().contains(ChatSendMarks::WaitingMark));
    EXPECT_TRUE(note->isHidden());
    saveScreenshot(chat, QStringLiteral("chat-sent-back-after-restart"));

    // One more restart: the record still holds both lines as any delivered one, and the marks
    // read back from the member's files keep them marked.
    closeWindow();
    ASSERT_TRUE(ChatOutboxStore(UserFolders::dataDir() + QStringLiteral("/ChatOutbox"))
                    .waiting(me.name)
                    .isEmpty());
    loginWithChat(me);
    peer->sendMessage(addressOf(me), gloox::Message::Chat, "又上线了");
    ASSERT_TRUE(waitFor([this] { return window->chat()->chatWindow() != nullptr; }, kWait));
    chat = window->chat()->chatWindow();
    ASSERT_TRUE(waitFor([&] { return bodies(chat->lstRecv).contains(texts[1]); }, kWait))
        << chat->lstRecv->toPlainText().toStdString();
    ASSERT_TRUE(waitFor(
        [&] { return chat->lstRecv->toPlainText().count(ChatSendMarks::UnavailableMark) == 2; },
        kWait))
        << "the lines sent back a run before stand unmarked: "
        << chat->lstRecv->toPlainText().toStdString();
    const QStringList again = bodies(chat->lstRecv);
    for (const QString& text : texts)
        EXPECT_EQ(again.count(text), 1) << again.join(u'|').toStdString();
}

// The member's text goes into a dead link and waits; a chat server that cannot resume the stream
// took it from the dead link and again when it went out once more, so the service's record holds
// it twice. When the link is back the conversation is read again: the text stands once, beside
// what the peer wrote meanwhile.
TEST_F(ChatWindowTest, AMessageTheServerTookTwiceStandsOnceWhenTheConversationIsReadAgain) {
    const auto [me, other] = friends(QStringLiteral("kong"), QStringLiteral("cao"));
    online(other);
    ASSERT_NO_FATAL_FAILURE(loginThroughRelay(me));
    TfrmChat* chat = chatWith(other);
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(waitFor([&] { return !chat->btnChatLogs->isEnabled(); }, kWait))
        << "the empty first page never came";
    const QString text = QStringLiteral("两车都装好了");
    ASSERT_NO_FATAL_FAILURE(writeWhileTheLinkIsDead(chat, text));

    // As the service stores them: the member's text twice, and the peer's answer.
    qint64 at = QDateTime::currentMSecsSinceEpoch();
    const auto store = [&](const ChatAccount& from, const ChatAccount& to, const QString& content) {
        FakeChatLog log;
        log.sender = from.name;
        log.receiver = to.name;
        log.createDate = at += 1500;
        log.content = content;
        env->state().addChatLog(log);
    };
    store(me, other, text);
    store(other, me, QStringLiteral("收到"));
    store(me, other, text);
    mRelay->setAccepting(true);
    ASSERT_TRUE(waitFor([&] { return window->chat()->mChatConnected; }, 20s));
    ASSERT_TRUE(
        waitFor([&] { return bodies(chat->lstRecv).contains(QStringLiteral("收到")); }, kWait))
        << "the conversation was not read again";
    ASSERT_TRUE(waitFor(
        [&] { return !chat->lstRecv->toPlainText().contains(ChatSendMarks::WaitingMark); }, kWait));
    EXPECT_EQ(bodies(chat->lstRecv).count(text), 1)
        << bodies(chat->lstRecv).join(u'|').toStdString();
}
