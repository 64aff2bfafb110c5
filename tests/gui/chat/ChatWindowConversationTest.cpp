// The chat window's conversation against a real prosody and the fake service: a conversation both
// ways with a test peer, a chat started from a message row or from the detail dialog, the freight
// message shown only to its poster, unread marks, echoes of the newest text, notices, another
// member after a logout, a message for a window out of sight, the quote kept through another
// contact's message, a draft per contact, texts of several lines, and answering a member who is
// not on the list.
#include "tests/gui/chat/ChatWindowFixture.h"

TEST_F(ChatWindowTest, AChatStartedFromARowQuotesItOnceAndTalksBothWaysInChinese) {
    const auto [me, poster] = friends(QStringLiteral("wang"), QStringLiteral("li"));
    TestXmppClient* peer = online(poster);

    // The poster's message on the board; a double click on its source icon starts the chat.
    const postinfo2_tag row =
        loginWithPosterRow(me, poster, QStringLiteral("上海到北京 整车 明天装货 电话13800000000"));
    ASSERT_EQ(row.userid, poster.member->userId);
    const int nameRequests = requestCount("/vd/user/get_user_name");
    doubleClickFirstRow(2);  // the source icon
    ASSERT_TRUE(waitFor([this] { return window->chat()->chatWindow() != nullptr; }, kWait));
    EXPECT_EQ(requestCount("/vd/user/get_user_name"), nameRequests + 1);
    TfrmChat* chat = window->chat()->chatWindow();
    EXPECT_EQ(chat->windowTitle(), QStringLiteral("与") + poster.name + QStringLiteral(" 聊天中"));
    EXPECT_EQ(chat->lblUploadMessage->text(), row.showContent);
    EXPECT_EQ(chat->lblUploadMessage->textFormat(), Qt::PlainText);
    ASSERT_EQ(chat->pnlList->lbxContacts->currentItem()->text(), poster.name);

    chat->composer->edtSend->setPlainText(QStringLiteral("你好，这车货还在吗？"));
    chat->composer->send->click();
    const QString quote = QStringLiteral("【 ") + row.showContent + QStringLiteral(" 】 ");
    ASSERT_TRUE(peerGot(peer, {quote, QStringLiteral("你好，这车货还在吗？")}));
    EXPECT_TRUE(chat->composer->edtSend->toPlainText().isEmpty());

    // A second start from the same row focuses the same window and quotes nothing new today.
    doubleClickFirstRow(2);  // the source icon
    ASSERT_TRUE(
        waitFor([&] { return requestCount("/vd/user/get_user_name") == nameRequests + 2; }, kWait));
    ASSERT_TRUE(waitFor([&] { return window->chat()->chatWindow() == chat; }));
    chat->composer->edtSend->setPlainText(QStringLiteral("价格可以商量"));
    chat->composer->send->click();
    ASSERT_TRUE(peerGot(
        peer, {quote, QStringLiteral("你好，这车货还在吗？"), QStringLiteral("价格可以商量")}));

    // The peer answers; markup in a peer's text stays text.
    const std::string to = addressOf(me);
    peer->sendMessage(to, gloox::Message::Chat, "在的，明天上午装车，您要几方？");
    ASSERT_TRUE(waitFor([&] { return bodies(chat->lstRecv).size() == 4; }, kWait));
    saveScreenshot(chat, QStringLiteral("chat"));
    peer->sendMessage(to, gloox::Message::Chat, "<b>12方</b> <a href=\"x:y\">报价</a>");
    ASSERT_TRUE(waitFor([&] { return bodies(chat->lstRecv).size() == 5; }, kWait));
    EXPECT_EQ(
        bodies(chat->lstRecv),
        (QStringList{quote, QStringLiteral("你好，这车货还在吗？"), QStringLiteral("价格可以商量"),
                     QStringLiteral("在的，明天上午装车，您要几方？"),
                     QStringLiteral("<b>12方</b> <a href=\"x:y\">报价</a>")}));
    EXPECT_FALSE(chat->lstRecv->toHtml().contains(QStringLiteral("<b>12")));
}

TEST_F(ChatWindowTest, RowsThatCannotBeChattedWithShowABoxAndAskNothing) {
    const ChatAccount me = account(QStringLiteral("zhao"));
    loginWithChat(me);
    struct Case {
        int sourceIcon;
        bool ownPoster;
        QString box;  // empty: no box
    } cases[] = {
        {8, false, QStringLiteral("不能和自己聊天")},
        {10, false, QStringLiteral("暂不支持和手机用户聊天")},
        {7, true, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sourceIcon);
        BoxRecorder::install();
        postinfo2_tag row;
        row.sourceIcon = c.sourceIcon;
        row.userid = c.ownPoster ? me.member->userId : me.member->userId + 1000;
        const int before = requestCount("/vd/user/get_user_name");
        window->chat()->ChatWithPoster(row);
        QTest::qWait(0);
        EXPECT_EQ(requestCount("/vd/user/get_user_name"), before);
        if (c.box.isEmpty()) {
            EXPECT_EQ(BoxRecorder::count(), 0);
        } else {
            ASSERT_EQ(BoxRecorder::count(), 1);
            EXPECT_EQ(BoxRecorder::boxes().front().request.text, c.box);
            EXPECT_EQ(BoxRecorder::boxes().front().request.caption, QStringLiteral("提示"));
        }
    }
    EXPECT_EQ(window->chat()->chatWindow(), nullptr);

    // The board's double click asks for a chat with the selected row's poster.
    BoxRecorder::install();
    window->board()->selectedPost.reset();
    window->chat()->ChatWithPoster();  // no selection: nothing
    EXPECT_EQ(BoxRecorder::count(), 0);
    postinfo2_tag phoneRow;
    phoneRow.sourceIcon = 10;
    window->board()->selectedPost = phoneRow;
    window->chat()->ChatWithPoster();
    ASSERT_EQ(BoxRecorder::count(), 1);
    EXPECT_EQ(BoxRecorder::boxes().front().request.text, QStringLiteral("暂不支持和手机用户聊天"));
}

TEST_F(ChatWindowTest, AChatAskedForInTheDetailDialogIsActiveOnceTheDialogHasClosed) {
    const auto [me, poster] = friends(QStringLiteral("tang"), QStringLiteral("song"));
    const postinfo2_tag row = loginWithPosterRow(me, poster);
    ASSERT_EQ(row.userid, poster.member->userId);
    installPublishHooks();  // the detail dialog, run modally as the program runs it
    ASSERT_TRUE(MemberPath::showAndActivate(window.get()));

    chatFromDetail();

    TfrmChat* chat = window->chat()->chatWindow();
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->currentPeer(), poster.name);
    EXPECT_TRUE(waitFor([&] { return QApplication::activeWindow() == chat; }, 5s))
        << "active: " << nameOf(QApplication::activeWindow());
    EXPECT_TRUE(chat->isVisible());
}

TEST_F(ChatWindowTest, AWindowOpenedByAMessageShowsTheFreightMessageOnlyFromItsPoster) {
    const auto [me, poster, other] =
        friends(QStringLiteral("xie"), QStringLiteral("pan"), QStringLiteral("du"));
    TestXmppClient* posterPeer = online(poster);
    TestXmppClient* otherPeer = online(other);
    const postinfo2_tag row = loginWithPosterRow(me, poster);
    ASSERT_TRUE(MemberPath::showAndActivate(window.get()));

    // The member asks for a chat with the poster (double click on the source icon), then
    // closes that window.
    doubleClickFirstRow(2);
    ASSERT_TRUE(waitFor([this] { return window->chat()->chatWindow() != nullptr; }, kWait));
    EXPECT_EQ(window->chat()->chatWindow()->lblUploadMessage->text(), row.showContent);
    window->chat()->chatWindow()->composer->btnClose->click();
    ASSERT_EQ(window->chat()->chatWindow(), nullptr);

    const struct {
        const char* who;
        TestXmppClient* peer;
        QString header;
    } cases[] = {
        {"another member", otherPeer, QString()},
        {"the poster", posterPeer, row.showContent},
    };
    const std::string to = addressOf(me);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.who);
        c.peer->sendMessage(to, gloox::Message::Chat, "在吗？");
        ASSERT_TRUE(waitFor([this] { return window->chat()->chatWindow() != nullptr; }, kWait));
        TfrmChat* chat = window->chat()->chatWindow();
        EXPECT_EQ(chat->lblUploadMessage->text(), c.header);
        chat->composer->btnClose->click();
        ASSERT_EQ(window->chat()->chatWindow(), nullptr);
    }
}

TEST_F(ChatWindowTest, AMessageFromAnotherContactMarksItUnreadUntilItIsOpened) {
    const auto [me, current, other] =
        friends(QStringLiteral("han"), QStringLiteral("yang"), QStringLiteral("zhu"));
    TestXmppClient* otherPeer = online(other);
    loginWithChat(me);
    TfrmChat* chat = chatWith(current);
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(waitFor([&] { return chat->pnlList->lbxContacts->currentItem() != nullptr; }));

    otherPeer->sendMessage(addressOf(me), gloox::Message::Chat, "有空吗");
    ASSERT_TRUE(waitFor(
        [&] { return window->chat()->contactState(other.name) == ContactState::Unread; }, kWait));
    EXPECT_FALSE(bodies(chat->lstRecv).contains(QStringLiteral("有空吗")));
    // The sender has become a recent contact and is listed.
    QList<QListWidgetItem*> rows =
        chat->pnlList->lbxContacts->findItems(other.name, Qt::MatchExactly);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(chat->currentPeer(), current.name);

    chat->pnlList->lbxContacts->setCurrentItem(rows.front());
    chat->lbxContactsClick();
    EXPECT_EQ(window->chat()->contactState(other.name), ContactState::Online);
    EXPECT_EQ(chat->windowTitle(), QStringLiteral("与") + other.name + QStringLiteral(" 聊天中"));
}

TEST_F(ChatWindowTest, AnIncomingMessageOpensTheWindowAndStaysInViewAfterThePage) {
    const auto [me, other] = friends(QStringLiteral("he"), QStringLiteral("lv"));
    addLogs(me, other, 2, QStringLiteral("旧"));
    TestXmppClient* peer = online(other);
    loginWithChat(me);
    ASSERT_EQ(window->chat()->chatWindow(), nullptr);

    peer->sendMessage(addressOf(me), gloox::Message::Chat, "新消息：货到了");
    ASSERT_TRUE(waitFor([this] { return window->chat()->chatWindow() != nullptr; }, kWait));
    TfrmChat* chat = window->chat()->chatWindow();
    // The service's history does not hold the live message yet: the page keeps it below.
    ASSERT_TRUE(waitFor([&] { return bodies(chat->lstRecv).size() == 3; }, kWait));
    EXPECT_EQ(bodies(chat->lstRecv), (QStringList{QStringLiteral("旧1"), QStringLiteral("旧2"),
                                                  QStringLiteral("新消息：货到了")}));
}

// The service logs a message before it is delivered, so the page that a message opens a window
// with may already hold it. Only that echo is kept from showing twice: a peer who says the same
// again, or says what the member said last, is shown.
TEST_F(ChatWindowTest, APeerRepeatingTheNewestTextOfThePageIsShown) {
    expectPeerRepeatShown(QStringLiteral("gao"), QStringLiteral("lin"), false);
}

TEST_F(ChatWindowTest, APeerSayingWhatTheMemberSaidLastIsShown) {
    expectPeerRepeatShown(QStringLiteral("guo"), QStringLiteral("luo"), true);
}

TEST_F(ChatWindowTest, SeveralNoticesAtOnceAreAllShownOneAfterTheOther) {
    const ChatAccount me = account(QStringLiteral("xu"));
    loginWithChat(me);
    ASSERT_TRUE(waitFor(
        [&] { return s_server->isAvailable(me.name + QStringLiteral("@localhost/VD")); }, kWait));
    const QStringList texts{QStringLiteral("系统维护通知：今晚22点暂停服务"),
                            QStringLiteral("新功能上线：聊天记录"),
                            QStringLiteral("<b>第三条</b>")};
    QList<ProsodyServer::Injected> notices;
    for (const QString& text : texts)
        notices.append({QStringLiteral("normal"), text, QString()});
    ASSERT_TRUE(s_server->injectMessages(me.name + QStringLiteral("@localhost/VD"), notices));

    QStringList shown;
    for (int i = 0; i < texts.size(); ++i) {
        ASSERT_TRUE(waitFor(
            [&] {
                TfrmNotify* notice = window->notices()->current();
                return notice && notice->lblContent->text() == texts[i];
            },
            kWait))
            << i;
        TfrmNotify* notice = window->notices()->current();
        if (i == 0) {
            EXPECT_TRUE(waitFor([&] { return window->notices()->pending() == texts.mid(1); }));
            saveScreenshot(notice, QStringLiteral("chat-notice"));
        }
        EXPECT_EQ(notice->lblContent->textFormat(), Qt::PlainText);
        shown.append(notice->lblContent->text());
        notice->close();
    }
    EXPECT_EQ(shown, texts);
}

TEST_F(ChatWindowTest, AnotherMemberAfterALogoutChatsAsHimself) {
    const ChatAccount first = account(QStringLiteral("lin"));
    const ChatAccount second = account(QStringLiteral("luo"));
    const ChatAccount other = account(QStringLiteral("gao"));
    befriend(first, other);
    befriend(second, other);
    TestXmppClient* peer = online(other);
    loginWithChat(first);
    ASSERT_NE(chatWith(other), nullptr);

    window->menus().acLogout->trigger();
    loginAs(second.name, second.password);
    // The first member's chat is gone: his window, and his address at the chat server.
    EXPECT_EQ(window->chat()->chatWindow(), nullptr);
    ASSERT_TRUE(waitFor(
        [&] {
            return s_server->isAvailable(second.name + QStringLiteral("@localhost/VD")) &&
                   !s_server->isAvailable(first.name + QStringLiteral("@localhost/VD"));
        },
        kWait));
    ASSERT_TRUE(waitFor([this] { return window->chat()->mChatConnected; }, kWait));

    // What the second member sends comes from his own address.
    TfrmChat* chat = chatWith(other);
    ASSERT_NE(chat, nullptr);
    chat->composer->edtSend->setPlainText(QStringLiteral("我是新登录的会员"));
    chat->composer->send->click();
    ASSERT_TRUE(peer->waitFor(
        [&](const TestXmppClient::State& s) {
            return !s.messages.empty() &&
                   QString::fromStdString(s.messages.back().from)
                       .startsWith(second.name + QStringLiteral("@localhost"));
        },
        kWait));
}

// A message for the open chat window while the member types a search in the main window: the
// chat window asks for his attention, comes back from the task bar when minimised, and the
// keyboard stays in the search box.
TEST_F(ChatWindowTest, AMessageForAWindowOutOfSightAsksForAttentionAndLeavesTheKeyboard) {
    const auto [me, other] = friends(QStringLiteral("ma"), QStringLiteral("hu"));
    TestXmppClient* peer = online(other);
    TfrmChat* chat = nullptr;
    ASSERT_NO_FATAL_FAILURE(openChatShown(me, other, chat));
    QLineEdit* search = window->toolbar()->cboHisSearchList->lineEdit();
    const std::string to = addressOf(me);
    const auto typeInTheSearchBox = [&](const QString& text) {
        ASSERT_TRUE(MemberPath::showAndActivate(window.get()));
        QTest::mouseClick(search, Qt::LeftButton);
        search->clear();
        ASSERT_EQ(MemberPath::focus(),
                  window->toolbar()->cboHisSearchList);  // it hands keys to the box
        MemberPath::typeText(text);
    };

    {
        SCOPED_TRACE("behind the main window");
        typeInTheSearchBox(QStringLiteral("上海"));
        mAlerts.clear();
        peer->sendMessage(to, gloox::Message::Chat, "第一条");
        ASSERT_TRUE(waitFor(
            [&] { return bodies(chat->lstRecv).contains(QStringLiteral("第一条")); }, kWait));
        EXPECT_TRUE(waitFor([&] { return mAlerts == QList<QWidget*>{chat}; }));
        // The member types on where he was typing.
        EXPECT_EQ(QApplication::activeWindow(), window.get())
            << nameOf(QApplication::activeWindow());
        MemberPath::typeText(QStringLiteral("钢材"));
        EXPECT_EQ(search->text(), QStringLiteral("上海钢材"));
        EXPECT_TRUE(chat->composer->edtSend->toPlainText().isEmpty());
    }
    {
        // Whether the keyboard stays needs a window manager (the offscreen platform activates
        // every window it shows): scripts/chat-attention-e2e.sh checks it with the real client.
        SCOPED_TRACE("minimised");
        chat->showMinimized();
        typeInTheSearchBox(QStringLiteral("广州"));
        peer->sendMessage(to, gloox::Message::Chat, "第二条");
        ASSERT_TRUE(waitFor(
            [&] { return bodies(chat->lstRecv).contains(QStringLiteral("第二条")); }, kWait));
        EXPECT_FALSE(chat->isMinimized());
        EXPECT_TRUE(chat->isVisible());
        EXPECT_EQ(window->chat()->chatWindow(), chat);
    }
    {
        SCOPED_TRACE("the member in the chat window");
        ASSERT_TRUE(MemberPath::showAndActivate(chat));
        mAlerts.clear();
        peer->sendMessage(to, gloox::Message::Chat, "第三条");
        ASSERT_TRUE(waitFor(
            [&] { return bodies(chat->lstRecv).contains(QStringLiteral("第三条")); }, kWait));
        QTest::qWait(0);
        EXPECT_TRUE(mAlerts.isEmpty());
        EXPECT_EQ(QApplication::activeWindow(), chat);
    }
}

// A text of several lines keeps the two blanks in front of each of its lines, and a line too
// long for the view wraps under the text, not under the blanks: in the history, in what the
// member sends and in what the peer sends.
TEST_F(ChatWindowTest, EveryLineOfAChatTextKeepsItsIndent) {
    const auto [me, other] = friends(QStringLiteral("yu"), QStringLiteral("bai"));
    FakeChatLog log;
    log.sender = other.name;
    log.receiver = me.name;
    log.createDate = 1618000000123LL;
    log.content = QStringLiteral("昨天的第一行\n昨天的第二行");
    env->state().addChatLog(log);
    TestXmppClient* peer = online(other);
    TfrmChat* chat = nullptr;
    ASSERT_NO_FATAL_FAILURE(openChatShown(me, other, chat));
    ASSERT_TRUE(waitFor(
        [&] { return chat->lstRecv->toPlainText().contains(QStringLiteral("昨天的第二行")); },
        kWait));

    // Ctrl+Enter breaks the line while Enter sends.
    ASSERT_NO_FATAL_FAILURE(clickInput(chat));
    MemberPath::commitText(QStringLiteral("第一行"));
    MemberPath::pressKey(Qt::Key_Return, Qt::ControlModifier);
    MemberPath::commitText(QStringLiteral("第二行"));
    MemberPath::pressKey(Qt::Key_Return);
    ASSERT_TRUE(peerGot(peer, {QStringLiteral("第一行\n第二行")}));

    const std::string to = addressOf(me);
    peer->sendMessage(to, gloox::Message::Chat, "一\n二\n三");
    const QString longLine = QString(60, QChar(0x8D27));  // 货, far wider than the view
    peer->sendMessage(to, gloox::Message::Chat, longLine.toStdString());
    ASSERT_TRUE(waitFor([&] { return chat->lstRecv->toPlainText().contains(longLine); }, kWait));

    const QString shown = chat->lstRecv->toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("  昨天的第一行\n  昨天的第二行")));
    EXPECT_TRUE(shown.contains(QStringLiteral("  第一行\n  第二行")));
    EXPECT_TRUE(shown.contains(QStringLiteral("  一\n  二\n  三")));
    const QList<int> starts = textLineStarts(chat->lstRecv);
    EXPECT_GE(starts.size(), 2 + 2 + 3 + 2);
    EXPECT_EQ(starts, QList<int>(starts.size(), starts.value(0)));
}

// A chat opened from a board row quotes the freight message before the first text to its poster,
// also when another contact writes to the member meanwhile.
TEST_F(ChatWindowTest, AnotherContactsMessageLeavesTheQuoteForThePoster) {
    const auto [me, poster, other] =
        friends(QStringLiteral("qin"), QStringLiteral("you"), QStringLiteral("xu"));
    TestXmppClient* posterPeer = online(poster);
    TestXmppClient* otherPeer = online(other);
    const postinfo2_tag row = loginWithPosterRow(me, poster);
    ASSERT_TRUE(MemberPath::showAndActivate(window.get()));
    doubleClickFirstRow(2);  // the poster's chat icon
    ASSERT_TRUE(waitFor([this] { return window->chat()->chatWindow() != nullptr; }, kWait));
    TfrmChat* chat = window->chat()->chatWindow();
    ASSERT_TRUE(MemberPath::showAndActivate(chat));

    otherPeer->sendMessage(addressOf(me), gloox::Message::Chat, "明天有车吗？");
    ASSERT_TRUE(waitFor(
        [&] { return window->chat()->contactState(other.name) == ContactState::Unread; }, kWait));
    EXPECT_EQ(chat->currentPeer(), poster.name);

    ASSERT_NO_FATAL_FAILURE(clickInput(chat));
    MemberPath::commitText(QStringLiteral("还在吗？"));
    MemberPath::pressKey(Qt::Key_Return);
    const QString quote = QStringLiteral("【 ") + row.showContent + QStringLiteral(" 】 ");
    ASSERT_TRUE(peerGot(posterPeer, {quote, QStringLiteral("还在吗？")}));
    // The other contact got nothing.
    EXPECT_TRUE(peerGot(otherPeer, {}));
}

// What the member typed for one contact stays with him: another contact's input is his own, and
// going back brings the text back, also after a chat from the board replaced the window.
TEST_F(ChatWindowTest, EachContactKeepsHisOwnDraft) {
    const auto [me, first, second, third] = friends(QStringLiteral("ren"), QStringLiteral("ning"),
                                                    QStringLiteral("yao"), QStringLiteral("lei"));
    TestXmppClient* firstPeer = online(first);
    TestXmppClient* secondPeer = online(second);
    TfrmChat* chat = nullptr;
    ASSERT_NO_FATAL_FAILURE(openChatShown(me, first, chat));
    ContactManager::instance().AddLastContact(second.name);
    chat->updateLastContatctUI();

    const QString forFirst = QStringLiteral("给宁的：明天八点装车");
    const QString forSecond = QStringLiteral("给姚的：价格再商量");
    ASSERT_NO_FATAL_FAILURE(clickInput(chat));
    MemberPath::commitText(forFirst);
    ASSERT_NO_FATAL_FAILURE(clickContact(chat, second.name));
    EXPECT_TRUE(chat->composer->edtSend->toPlainText().isEmpty());
    ASSERT_NO_FATAL_FAILURE(clickInput(chat));
    MemberPath::commitText(forSecond);

    // A chat with a third member asked for from the board replaces the window.
    chat = chatWith(third);
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(MemberPath::showAndActivate(chat));
    EXPECT_TRUE(chat->composer->edtSend->toPlainText().isEmpty());

    const struct {
        const ChatAccount& who;
        TestXmppClient* peer;
        QString draft;
    } cases[] = {{first, firstPeer, forFirst}, {second, secondPeer, forSecond}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.who.name.toStdString());
        ASSERT_NO_FATAL_FAILURE(clickContact(chat, c.who.name));
        EXPECT_EQ(chat->composer->edtSend->toPlainText(), c.draft);
        ASSERT_NO_FATAL_FAILURE(clickInput(chat));
        MemberPath::pressKey(Qt::Key_Return);
        EXPECT_TRUE(peerGot(c.peer, {c.draft}));
    }
    // Sent drafts are gone: back with the first contact, the input is empty.
    ASSERT_NO_FATAL_FAILURE(clickContact(chat, first.name));
    EXPECT_TRUE(chat->composer->edtSend->toPlainText().isEmpty());
}

// A member of the own domain who writes without being on the member's contact list (he never
// asked to be, or the member deleted him) is listed and chosen, and the member's answer reaches
// him.
TEST_F(ChatWindowTest, AMessageFromAMemberWhoNeverSubscribedCanBeAnswered) {
    expectStrangerAnswered(false);
}

TEST_F(ChatWindowTest, AMessageFromADeletedContactCanBeAnswered) {
    expectStrangerAnswered(true);
}
