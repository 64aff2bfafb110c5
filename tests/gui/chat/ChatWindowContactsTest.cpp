// The chat window's contact list: the no-contact note gone once a contact is chosen, the row chosen
// from the keyboard or the mouse as the recipient, none chosen after the contact shown is deleted,
// the row chosen kept shown so whatever the member clicks in the list, the contact menu acting on
// the row it opens at, and an unread mark kept (beside the contact's presence) until the member
// reads.
#include "gui/DialogHooks.h"
#include "gui/widgets/ScreenFit.h"
#include "tests/gui/chat/ChatWindowFixture.h"
#include "tests/gui/chat/ContactRowLook.h"

#include <QScopeGuard>

// The note that no contact was chosen goes as soon as one is, by the member's click or by the
// list choosing the current peer again when it is refilled.
TEST_F(ChatWindowTest, TheNoContactNoteGoesWhenAContactIsChosen) {
    const auto [me, other, newcomer] =
        friends(QStringLiteral("dong"), QStringLiteral("xiao"), QStringLiteral("cheng"));
    online(other);
    TestXmppClient* newcomerPeer = online(newcomer);
    TfrmChat* chat = nullptr;
    ASSERT_NO_FATAL_FAILURE(openChatShown(me, other, chat));

    const QString text = QStringLiteral("明天几点装车？");
    const auto clickPeer = [&] { clickContact(chat, other.name); };
    const auto messageFromANewContact = [&] {
        // He becomes a recent contact: the list is filled again and selects the peer.
        newcomerPeer->sendMessage(addressOf(me), gloox::Message::Chat, "在吗？");
    };
    const struct {
        const char* how;
        std::function<void()> choose;
    } cases[] = {{"a click on the contact", clickPeer},
                 {"the refilled list selecting the peer", messageFromANewContact}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // Over to all contacts and back: nothing is selected, and Enter says so.
        ASSERT_NO_FATAL_FAILURE(showRecentContactsAgain(chat));
        ASSERT_NO_FATAL_FAILURE(clickInput(chat));
        if (chat->composer->edtSend->toPlainText().isEmpty())
            MemberPath::commitText(text);
        MemberPath::pressKey(Qt::Key_Return);
        ASSERT_EQ(chat->composer->lblSendNote->text(),
                  QStringLiteral("请先选择联系人，消息未发送"));

        c.choose();
        ASSERT_TRUE(waitFor([&] { return chat->pnlList->lbxContacts->currentRow() >= 0; }, kWait));
        EXPECT_EQ(chat->pnlList->lbxContacts->currentItem()->text(), other.name);
        EXPECT_TRUE(chat->composer->lblSendNote->text().isEmpty())
            << chat->composer->lblSendNote->text().toStdString();
        EXPECT_EQ(chat->composer->edtSend->toPlainText(), text);
    }
}

// However the member chooses a row of the contact list (the arrow keys, Home or End, a typed
// letter, a click), the contact shown is that row's: the caption names him, the conversation is
// his, and the text typed next goes to him and to nobody else.
TEST_F(ChatWindowTest, TheRowChosenIsTheContactShownAndTheOneTheTextGoesTo) {
    const auto [me, first, second] =
        friends(QStringLiteral("ke"), QStringLiteral("an"), QStringLiteral("bo"));
    addLogs(me, first, 1, QStringLiteral("旧话an"));
    addLogs(me, second, 1, QStringLiteral("旧话bo"));
    std::map<QString, TestXmppClient*> peers{{first.name, online(first)},
                                             {second.name, online(second)}};
    TfrmChat* chat = nullptr;
    ASSERT_NO_FATAL_FAILURE(openChatShown(me, first, chat));
    ContactManager::instance().AddLastContact(second.name);
    chat->updateLastContatctUI();
    ASSERT_EQ(chat->pnlList->lbxContacts->count(), 2);
    ASSERT_TRUE(waitFor(
        [&] { return bodies(chat->lstRecv) == QStringList{QStringLiteral("旧话an1")}; }, kWait));

    const auto key = [](Qt::Key k) { return [k] { MemberPath::pressKey(k); }; };
    const struct {
        const char* how;
        std::function<void()> choose;
        const ChatAccount& to;
        QString history;
    } cases[] = {
        {"a typed letter", [] { MemberPath::typeText(QStringLiteral("b")); }, second,
         QStringLiteral("旧话bo1")},
        {"Up", key(Qt::Key_Up), first, QStringLiteral("旧话an1")},
        {"Down", key(Qt::Key_Down), second, QStringLiteral("旧话bo1")},
        {"Home", key(Qt::Key_Home), first, QStringLiteral("旧话an1")},
        {"End", key(Qt::Key_End), second, QStringLiteral("旧话bo1")},
        {"a click", [&] { clickContact(chat, first.name); }, first, QStringLiteral("旧话an1")},
        {"a click back", [&] { clickContact(chat, second.name); }, second,
         QStringLiteral("旧话bo1")},
    };
    // Shift+Tab from the input to the list; Tab from there back to the input.
    const auto toList = [&] {
        ASSERT_NO_FATAL_FAILURE(clickInput(chat));
        for (int i = 0; i < 6 && MemberPath::focus() != chat->pnlList->lbxContacts; ++i)
            MemberPath::pressKey(Qt::Key_Tab, Qt::ShiftModifier);
        ASSERT_EQ(MemberPath::focus(), chat->pnlList->lbxContacts) << nameOf(MemberPath::focus());
    };
    const auto toInput = [&] {
        for (int i = 0; i < 6 && MemberPath::focus() != chat->composer->edtSend; ++i)
            MemberPath::pressKey(Qt::Key_Tab);
        ASSERT_EQ(MemberPath::focus(), chat->composer->edtSend) << nameOf(MemberPath::focus());
    };
    std::map<QString, QStringList> got;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        ASSERT_NO_FATAL_FAILURE(toList());
        c.choose();
        ASSERT_EQ(chat->pnlList->lbxContacts->currentItem()->text().toStdString(),
                  c.to.name.toStdString());
        ASSERT_NO_FATAL_FAILURE(toInput());

        EXPECT_EQ(chat->windowTitle().toStdString(),
                  (QStringLiteral("与") + c.to.name + QStringLiteral(" 聊天中")).toStdString());
        EXPECT_EQ(chat->currentPeer().toStdString(), c.to.name.toStdString());
        ASSERT_TRUE(waitFor([&] { return bodies(chat->lstRecv).contains(c.history); }, kWait))
            << "the conversation shows " << bodies(chat->lstRecv).join(u'|').toStdString();
        const QString text = QStringLiteral("K%1").arg(++n);
        MemberPath::typeText(text);
        MemberPath::pressKey(Qt::Key_Return);
        got[c.to.name].append(text);
        EXPECT_EQ(bodies(chat->lstRecv).last().toStdString(), text.toStdString());
        // Nothing sent to the other contact is in this one's conversation.
        for (const auto& [name, texts] : got)
            for (const QString& t : texts)
                EXPECT_TRUE(name == c.to.name || !bodies(chat->lstRecv).contains(t))
                    << t.toStdString() << " to " << name.toStdString() << " shows here";
        for (const auto& [name, peer] : peers)
            EXPECT_TRUE(peerGot(peer, got[name])) << name.toStdString();
    }

    // Over to all contacts and back: no row is chosen. Coming to the list by the keys chooses
    // none either: the window stays with the contact it shows, and a text goes to nobody. Down
    // then chooses the first row.
    ASSERT_NO_FATAL_FAILURE(showRecentContactsAgain(chat));
    ASSERT_NO_FATAL_FAILURE(toList());
    EXPECT_EQ(chat->pnlList->lbxContacts->currentRow(), -1);
    EXPECT_EQ(chat->currentPeer().toStdString(), second.name.toStdString());
    ASSERT_NO_FATAL_FAILURE(toInput());
    MemberPath::typeText(QStringLiteral("K-none"));
    MemberPath::pressKey(Qt::Key_Return);
    EXPECT_EQ(chat->composer->lblSendNote->text().toStdString(),
              ChatComposer::NoContactNote.toStdString());
    ASSERT_NO_FATAL_FAILURE(toList());
    MemberPath::pressKey(Qt::Key_Down);
    EXPECT_EQ(chat->windowTitle().toStdString(),
              (QStringLiteral("与") + first.name + QStringLiteral(" 聊天中")).toStdString());
    ASSERT_NO_FATAL_FAILURE(toInput());
    // What was typed while the window showed the other contact stays with him.
    EXPECT_TRUE(chat->composer->edtSend->toPlainText().isEmpty());
    MemberPath::typeText(QStringLiteral("K-down"));
    MemberPath::pressKey(Qt::Key_Return);
    got[first.name].append(QStringLiteral("K-down"));
    for (const auto& [name, peer] : peers)
        EXPECT_TRUE(peerGot(peer, got[name])) << name.toStdString();
}

// The contact shown deleted from the contact menu (by the keys) leaves no row chosen: no other
// contact takes his place unasked, and a text then goes to nobody until the member chooses one.
// The list is not filled again after the deletion; when another contact's first message fills it
// later, the deleted one does not come back and still no row is chosen.
TEST_F(ChatWindowTest, DeletingTheContactShownLeavesNoRowChosen) {
    const auto [me, first, second, third] = friends(QStringLiteral("xu"), QStringLiteral("ai"),
                                                    QStringLiteral("ba"), QStringLiteral("ce"));
    TestXmppClient* firstPeer = online(first);
    TestXmppClient* secondPeer = online(second);
    TestXmppClient* thirdPeer = online(third);
    TfrmChat* chat = nullptr;
    ASSERT_NO_FATAL_FAILURE(openChatShown(me, first, chat));
    ContactManager::instance().AddLastContact(second.name);
    chat->updateLastContatctUI();
    QListWidget* list = chat->pnlList->lbxContacts;
    ASSERT_EQ(list->count(), 2);
    ASSERT_EQ(list->currentItem()->text().toStdString(), first.name.toStdString());

    ASSERT_NO_FATAL_FAILURE(clickInput(chat));
    for (int i = 0; i < 6 && MemberPath::focus() != list; ++i)
        MemberPath::pressKey(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(MemberPath::focus(), list) << nameOf(MemberPath::focus());
    MemberPath::pressKey(Qt::Key_Menu);
    QMenu* menu = chat->pnlList->contactMenu;
    ASSERT_TRUE(MemberPath::waitForPopup(menu));
    for (int i = 0; i < 3 && menu->activeAction() != chat->pnlList->menuDelele; ++i)
        MemberPath::pressKey(Qt::Key_Down);
    ASSERT_EQ(menu->activeAction(), chat->pnlList->menuDelele);
    MemberPath::pressKey(Qt::Key_Return);
    ASSERT_TRUE(MemberPath::waitForPopupClosed(menu, chat)) << nameOf(MemberPath::focus());
    EXPECT_EQ(MemberPath::focus(), list) << nameOf(MemberPath::focus());
    ASSERT_TRUE(waitFor([&] { return !ContactManager::instance().HasContact(first.name); }, kWait));
    const auto expectNoneChosen = [&](int rows) {
        ASSERT_EQ(list->count(), rows);
        EXPECT_TRUE(list->findItems(first.name, Qt::MatchExactly).isEmpty());
        EXPECT_EQ(list->currentRow(), -1);
        EXPECT_TRUE(list->selectedItems().isEmpty());
        ASSERT_NO_FATAL_FAILURE(clickInput(chat));
        MemberPath::pressKey(Qt::Key_A, Qt::ControlModifier);
        MemberPath::typeText(QStringLiteral("after"));
        MemberPath::pressKey(Qt::Key_Return);
        EXPECT_EQ(chat->composer->lblSendNote->text().toStdString(),
                  ChatComposer::NoContactNote.toStdString());
        EXPECT_EQ(chat->composer->edtSend->toPlainText().toStdString(), "after");
    };
    ASSERT_NO_FATAL_FAILURE(expectNoneChosen(1));

    thirdPeer->sendMessage(addressOf(me), gloox::Message::Chat, "在吗？");
    ASSERT_TRUE(waitFor([&] { return list->count() == 2; }, kWait)) << "the list was not refilled";
    ASSERT_NO_FATAL_FAILURE(expectNoneChosen(2));
    EXPECT_TRUE(peerGot(secondPeer, {}));
    EXPECT_TRUE(peerGot(thirdPeer, {}));
    EXPECT_TRUE(peerGot(firstPeer, {}));
}

// Whatever the member clicks in the contact list (below the rows, once or twice; the chosen row
// with Ctrl held; Ctrl+Space), the contact shown stays the row shown chosen, and no other row is.
// The contact menu then acts on that row, and the text typed next goes to him.
TEST_F(ChatWindowTest, TheContactShownStaysChosenWhateverTheMemberClicksInTheList) {
    const auto [me, first, second] =
        friends(QStringLiteral("he"), QStringLiteral("lu"), QStringLiteral("mu"));
    TestXmppClient* firstPeer = online(first);
    TestXmppClient* secondPeer = online(second);
    TfrmChat* chat = nullptr;
    ASSERT_NO_FATAL_FAILURE(openChatShown(me, first, chat));
    ContactManager::instance().AddLastContact(second.name);
    chat->updateLastContatctUI();
    QListWidget* list = chat->pnlList->lbxContacts;
    ASSERT_EQ(list->count(), 2);
    const QString caption = QStringLiteral("与") + first.name + QStringLiteral(" 聊天中");
    const auto rowOf = [&](const QString& name) {
        return list->visualItemRect(list->findItems(name, Qt::MatchExactly).front());
    };
    const auto belowTheRows = [&] {
        const QRect last = list->visualItemRect(list->item(list->count() - 1));
        return QPoint(last.center().x(), last.bottom() + last.height());
    };
    ASSERT_LT(belowTheRows().y(), list->viewport()->height()) << "no room below the rows";
    ASSERT_NO_FATAL_FAILURE(clickContact(chat, first.name));

    const struct {
        const char* what;
        std::function<void()> click;
    } clicks[] = {
        {"a click below the rows",
         [&] { QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, belowTheRows()); }},
        {"a double click below the rows",
         [&] { QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, belowTheRows()); }},
        {"a click on the chosen row with Ctrl held",
         [&] {
             QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                               rowOf(first.name).center());
         }},
        {"Ctrl+Space in the list",
         [&] {
             EXPECT_EQ(MemberPath::focus(), list) << nameOf(MemberPath::focus());
             MemberPath::pressKey(Qt::Key_Space, Qt::ControlModifier);
         }},
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.what);
        c.click();
        QCoreApplication::processEvents();
        ASSERT_EQ(list->selectedItems().size(), 1) << "no row is shown chosen";
        EXPECT_EQ(list->selectedItems().front()->text().toStdString(), first.name.toStdString());
        EXPECT_EQ(list->currentItem()->text().toStdString(), first.name.toStdString());
        EXPECT_EQ(chat->windowTitle().toStdString(), caption.toStdString());
    }

    // The menu at the row shown chosen acts on him.
    QStringList profiles;
    const auto savedHook = DialogHooks::instance().memberProfile;
    DialogHooks::instance().memberProfile = [&](QWidget*, const QString& name, qint64) {
        profiles.append(name);
    };
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, belowTheRows());
    QTest::mousePress(list->viewport(), Qt::RightButton, {}, rowOf(first.name).center());
    QMenu* menu = chat->pnlList->contactMenu;
    const bool opened = MemberPath::waitForPopup(menu);
    if (opened) {
        // Beside the pointer, inside the screen as every menu of the program.
        EXPECT_TRUE(ScreenFit::usableArea(list).contains(menu->geometry()));
        const QPoint pointer = list->viewport()->mapToGlobal(rowOf(first.name).center());
        EXPECT_LE((menu->pos() - pointer).manhattanLength(), 40)
            << menu->pos().x() << "," << menu->pos().y();
        for (int i = 0; i < 3 && menu->activeAction() != chat->pnlList->menuGetUserinfo; ++i)
            MemberPath::pressKey(Qt::Key_Down);
        MemberPath::pressKey(Qt::Key_Return);
        EXPECT_TRUE(MemberPath::waitForPopupClosed(menu, chat));
    }
    DialogHooks::instance().memberProfile = savedHook;
    ASSERT_TRUE(opened) << "no menu at the chosen row";
    EXPECT_EQ(profiles, QStringList{first.name});

    ASSERT_NO_FATAL_FAILURE(clickInput(chat));
    MemberPath::typeText(QStringLiteral("still you"));
    MemberPath::pressKey(Qt::Key_Return);
    EXPECT_TRUE(chat->composer->lblSendNote->text().isEmpty())
        << chat->composer->lblSendNote->text().toStdString();
    EXPECT_TRUE(peerGot(firstPeer, {QStringLiteral("still you")}));
    EXPECT_TRUE(peerGot(secondPeer, {}));
}

// A contact's unread mark is the member's to clear: it stays while the contact goes offline, and
// the row shows both, the contact gone (the grey figure) and a message from him unread (the
// bubble); once the member opens the conversation the row shows the contact's presence alone.
TEST_F(ChatWindowTest, AnUnreadMarkOutlastsTheContactsPresence) {
    const auto [me, current, other] =
        friends(QStringLiteral("qin"), QStringLiteral("shu"), QStringLiteral("tao"));
    TestXmppClient* otherPeer = online(other);
    loginWithChat(me);
    TfrmChat* chat = chatWith(current);
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(MemberPath::showAndActivate(chat));
    ChatSession* session = window->chat();

    otherPeer->sendMessage(addressOf(me), gloox::Message::Chat, "有空吗");
    ASSERT_TRUE(
        waitFor([&] { return session->contactState(other.name) == ContactState::Unread; }, kWait));
    otherPeer->stop();
    ASSERT_TRUE(waitFor(
        [&] { return ContactManager::instance().GetStatus(other.name) == MxUserData::Offline; },
        kWait))
        << "the contact's leaving was not heard";
    EXPECT_EQ(session->contactState(other.name), ContactState::OfflineUnread);
    QListWidget* list = chat->pnlList->lbxContacts;
    const auto lookOf = [&](const QString& name) {
        const QRect row = list->visualItemRect(list->findItems(name, Qt::MatchExactly).front());
        return contactRowLook(list->viewport()->grab().toImage(), row.topLeft());
    };
    ContactRowLook look = lookOf(other.name);
    EXPECT_TRUE(look.greyFigure) << look.text();
    EXPECT_TRUE(look.bubble) << look.text();

    ASSERT_NO_FATAL_FAILURE(clickContact(chat, other.name));
    EXPECT_EQ(chat->windowTitle(), QStringLiteral("与") + other.name + QStringLiteral(" 聊天中"));
    EXPECT_EQ(session->contactState(other.name), ContactState::Offline);
    look = lookOf(other.name);
    EXPECT_TRUE(look.greyFigure) << look.text();
    EXPECT_FALSE(look.bubble) << look.text();
}

// A right click on a row the member has not chosen chooses it first, as a left click does (the
// caption and the conversation follow), and the menu it opens acts on that row: 查看用户资料 shows
// his profile, 删除 removes him and nobody else. A right click where there is no row opens nothing.
TEST_F(ChatWindowTest, TheContactMenuActsOnTheRowItOpensAt) {
    // The contact shown sorts after the other, so the other's row stands above the chosen one.
    const auto [me, shown, other] =
        friends(QStringLiteral("ren"), QStringLiteral("zhu"), QStringLiteral("bao"));
    addLogs(me, other, 1, QStringLiteral("旧话bao"));
    online(shown);
    online(other);
    TfrmChat* chat = nullptr;
    ASSERT_NO_FATAL_FAILURE(openChatShown(me, shown, chat));
    ContactManager::instance().AddLastContact(other.name);
    chat->updateLastContatctUI();
    QListWidget* list = chat->pnlList->lbxContacts;
    ASSERT_EQ(list->count(), 2);
    ASSERT_EQ(list->currentItem()->text().toStdString(), shown.name.toStdString());
    const auto rowOf = [&](const QString& name) {
        return list->visualItemRect(list->findItems(name, Qt::MatchExactly).front());
    };
    ASSERT_LT(rowOf(other.name).top(), rowOf(shown.name).top());

    QStringList profiles;
    const auto savedHook = DialogHooks::instance().memberProfile;
    const auto restoreHook =
        qScopeGuard([&] { DialogHooks::instance().memberProfile = savedHook; });
    DialogHooks::instance().memberProfile = [&](QWidget*, const QString& name, qint64) {
        profiles.append(name);
    };
    QMenu* menu = chat->pnlList->contactMenu;
    // The right click on the other's row, and the item taken from the menu it opens by the keys.
    const auto menuAtOther = [&](QAction* item) {
        QTest::mousePress(list->viewport(), Qt::RightButton, {}, rowOf(other.name).center());
        ASSERT_TRUE(MemberPath::waitForPopup(menu)) << "no menu at the row clicked";
        EXPECT_EQ(list->currentItem()->text().toStdString(), other.name.toStdString());
        ASSERT_EQ(list->selectedItems().size(), 1);
        EXPECT_EQ(list->selectedItems().front()->text().toStdString(), other.name.toStdString());
        EXPECT_EQ(chat->currentPeer().toStdString(), other.name.toStdString());
        EXPECT_EQ(chat->windowTitle().toStdString(),
                  (QStringLiteral("与") + other.name + QStringLiteral(" 聊天中")).toStdString());
        for (int i = 0; i < 3 && menu->activeAction() != item; ++i)
            MemberPath::pressKey(Qt::Key_Down);
        ASSERT_EQ(menu->activeAction(), item);
        MemberPath::pressKey(Qt::Key_Return);
        EXPECT_TRUE(MemberPath::waitForPopupClosed(menu, chat));
    };

    ASSERT_NO_FATAL_FAILURE(menuAtOther(chat->pnlList->menuGetUserinfo));
    EXPECT_EQ(profiles, QStringList{other.name});
    EXPECT_TRUE(waitFor(
        [&] { return bodies(chat->lstRecv) == QStringList{QStringLiteral("旧话bao1")}; }, kWait))
        << "the conversation shows " << bodies(chat->lstRecv).join(u'|').toStdString();

    ASSERT_NO_FATAL_FAILURE(clickContact(chat, shown.name));
    ASSERT_EQ(chat->currentPeer().toStdString(), shown.name.toStdString());
    ASSERT_NO_FATAL_FAILURE(menuAtOther(chat->pnlList->menuDelele));
    ASSERT_TRUE(waitFor([&] { return !ContactManager::instance().HasContact(other.name); }, kWait))
        << "the row the menu opened at was not deleted";
    EXPECT_TRUE(ContactManager::instance().HasContact(shown.name));
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text().toStdString(), shown.name.toStdString());

    // Below the rows, with a row chosen and with none.
    const QRect last = list->visualItemRect(list->item(list->count() - 1));
    const QPoint belowTheRows(last.center().x(), last.bottom() + last.height());
    ASSERT_LT(belowTheRows.y(), list->viewport()->height()) << "no room below the rows";
    ASSERT_NO_FATAL_FAILURE(clickContact(chat, shown.name));
    for (const bool rowChosen : {true, false}) {
        SCOPED_TRACE(rowChosen ? "a row chosen" : "no row chosen");
        if (!rowChosen) {
            ASSERT_NO_FATAL_FAILURE(showRecentContactsAgain(chat));
        }
        QTest::mousePress(list->viewport(), Qt::RightButton, {}, belowTheRows);
        QCoreApplication::processEvents();
        EXPECT_FALSE(menu->isVisible());
        EXPECT_EQ(list->currentRow(), rowChosen ? 0 : -1);
        EXPECT_EQ(chat->currentPeer().toStdString(), shown.name.toStdString());
    }
    EXPECT_EQ(profiles, QStringList{other.name});
}
