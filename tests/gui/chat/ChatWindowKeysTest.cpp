// The keyboard in the chat window: the send key and its setting, Enter with no contact chosen, the
// keyboard in the input however the window opens, Shift+Enter, Alt and Ctrl keys, typing after a
// click in the conversation, the keyboard after a send mode is chosen, Tab in the input, menus
// opened from the keyboard at their control, what Enter does on each control, and the typing
// that goes on into the input while a box comes unasked.
#include "gui/DesktopServices.h"
#include "platform/MessageBoxService.h"
#include "tests/gui/chat/ChatWindowFixture.h"
#include "webapi/RequestTypes.h"
#include "webapi/WebNormalAdapter.h"

#include <QMessageBox>
#include <QScopeGuard>
#include <QSignalSpy>

TEST_F(ChatWindowTest, TheSendKeyFollowsTheSettingAndBlankTextIsNotSent) {
    const auto [me, other] = friends(QStringLiteral("qian"), QStringLiteral("sun"));
    TestXmppClient* peer = online(other);
    loginWithChat(me);
    TfrmChat* chat = chatWith(other);
    ASSERT_NE(chat, nullptr);

    struct Case {
        int style;  // 0 Enter sends, 1 Ctrl+Enter sends
        Qt::KeyboardModifiers modifiers;
        bool sends;
    } cases[] = {
        {0, Qt::NoModifier, true},
        {0, Qt::ControlModifier, false},
        {1, Qt::NoModifier, false},
        {1, Qt::ControlModifier, true},
    };
    QStringList sent;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "style " << c.style << " ctrl " << bool(c.modifiers & Qt::ControlModifier));
        (c.style == 0 ? chat->composer->Enter1 : chat->composer->CtrlEnter1)->trigger();
        EXPECT_EQ(MiscUtil::instance()->ChatSendStyleIndex, c.style);
        const QString text = QStringLiteral("第%1条").arg(++n);
        chat->composer->edtSend->setPlainText(text);
        chat->composer->edtSend->moveCursor(QTextCursor::End);
        QTest::keyClick(chat->composer->edtSend, Qt::Key_Return, c.modifiers);
        if (c.sends) {
            sent.append(text);
            EXPECT_TRUE(chat->composer->edtSend->toPlainText().isEmpty());
        } else {
            // The key broke the line instead.
            EXPECT_EQ(chat->composer->edtSend->toPlainText(), text + QStringLiteral("\n"));
        }
    }
    ASSERT_TRUE(peerGot(peer, sent));

    // Blank input is not sent, with either key or the button.
    for (const QString& blank : {QString(), QStringLiteral("   "), QStringLiteral(" \n\t ")}) {
        chat->composer->edtSend->setPlainText(blank);
        chat->composer->send->click();
        EXPECT_EQ(chat->composer->edtSend->toPlainText(), blank);
    }
    chat->composer->edtSend->setPlainText(QStringLiteral("收到"));
    chat->composer->send->click();
    ASSERT_TRUE(peerGot(peer, sent + QStringList{QStringLiteral("收到")}));

    // A later window starts with the stored style.
    chat->composer->CtrlEnter1->trigger();
    chat->close();
    EXPECT_EQ(window->chat()->chatWindow(), nullptr);
    chat = chatWith(other);
    EXPECT_TRUE(chat->composer->CtrlEnter1->isChecked());
    EXPECT_FALSE(chat->composer->Enter1->isChecked());
}

TEST_F(ChatWindowTest, EnterWithNoContactSelectedSaysWhyAndKeepsTheText) {
    const auto [me, other] = friends(QStringLiteral("cao"), QStringLiteral("yuan"));
    TestXmppClient* peer = online(other);
    TfrmChat* chat = nullptr;
    ASSERT_NO_FATAL_FAILURE(openChatShown(me, other, chat));
    ASSERT_NE(chat->pnlList->lbxContacts->currentItem(), nullptr);

    ASSERT_NO_FATAL_FAILURE(showRecentContactsAgain(chat));

    const QString text = QStringLiteral("明天几点装车？");
    ASSERT_NO_FATAL_FAILURE(clickInput(chat));
    MemberPath::commitText(text);
    MemberPath::pressKey(Qt::Key_Return);
    EXPECT_EQ(chat->composer->edtSend->toPlainText(), text);
    EXPECT_EQ(chat->composer->lblSendNote->text(), QStringLiteral("请先选择联系人，消息未发送"));
    EXPECT_FALSE(bodies(chat->lstRecv).contains(text));

    // With the contact chosen, the same Enter sends the kept text and the note goes.
    ASSERT_NO_FATAL_FAILURE(clickContact(chat, other.name));
    ASSERT_NO_FATAL_FAILURE(clickInput(chat));
    MemberPath::pressKey(Qt::Key_Return);
    ASSERT_TRUE(peerGot(peer, {text}));
    EXPECT_TRUE(chat->composer->edtSend->toPlainText().isEmpty());
    EXPECT_TRUE(chat->composer->lblSendNote->text().isEmpty());
}

// However the chat window opens, the member can type at once: the keyboard is in the input.
TEST_F(ChatWindowTest, TheKeyboardIsInTheInputHoweverTheWindowOpens) {
    const auto [me, poster] = friends(QStringLiteral("fan"), QStringLiteral("peng"));
    TestXmppClient* posterPeer = online(poster);
    loginWithPosterRow(me, poster);
    installPublishHooks();
    ASSERT_TRUE(MemberPath::showAndActivate(window.get()));
    const auto inputHasKeyboard = [this] {
        TfrmChat* chat = window->chat()->chatWindow();
        return chat && QApplication::activeWindow() == chat &&
               MemberPath::focus() == chat->composer->edtSend;
    };
    const auto closeChat = [this] {
        window->chat()->chatWindow()->composer->btnClose->click();
        ASSERT_EQ(window->chat()->chatWindow(), nullptr);
        ASSERT_TRUE(MemberPath::showAndActivate(window.get()));
    };

    {
        SCOPED_TRACE("from the board's chat icon");
        doubleClickFirstRow(2);
        EXPECT_TRUE(waitFor(inputHasKeyboard, kWait)) << nameOf(MemberPath::focus());
    }
    {
        SCOPED_TRACE("already open, the member in its contact list");
        TfrmChat* chat = window->chat()->chatWindow();
        ASSERT_NE(chat, nullptr);
        ASSERT_NE(chat->pnlList->lbxContacts->currentItem(), nullptr);
        QTest::mouseClick(
            chat->pnlList->lbxContacts->viewport(), Qt::LeftButton, {},
            chat->pnlList->lbxContacts->visualItemRect(chat->pnlList->lbxContacts->currentItem())
                .center());
        ASSERT_EQ(MemberPath::focus(), chat->pnlList->lbxContacts);
        ASSERT_TRUE(MemberPath::showAndActivate(window.get()));
        const int nameRequests = requestCount("/vd/user/get_user_name");
        doubleClickFirstRow(2);
        ASSERT_TRUE(waitFor(
            [&] { return requestCount("/vd/user/get_user_name") == nameRequests + 1; }, kWait));
        EXPECT_TRUE(waitFor(inputHasKeyboard, kWait)) << nameOf(MemberPath::focus());
        EXPECT_EQ(window->chat()->chatWindow(), chat);
        closeChat();
    }
    {
        SCOPED_TRACE("from the detail's \"聊天\"");
        chatFromDetail();
        EXPECT_TRUE(waitFor(inputHasKeyboard, kWait)) << nameOf(MemberPath::focus());
        closeChat();
    }
    {
        SCOPED_TRACE("for an incoming chat, once the member goes to it");
        posterPeer->sendMessage(addressOf(me), gloox::Message::Chat, "您好，货还要吗？");
        ASSERT_TRUE(waitFor([this] { return window->chat()->chatWindow() != nullptr; }, kWait));
        ASSERT_TRUE(MemberPath::showAndActivate(window->chat()->chatWindow()));
        EXPECT_TRUE(waitFor(inputHasKeyboard, kWait)) << nameOf(MemberPath::focus());
    }
    // What the member types goes into the input.
    MemberPath::commitText(QStringLiteral("要的"));
    EXPECT_EQ(window->chat()->chatWindow()->composer->edtSend->toPlainText(),
              QStringLiteral("要的"));
}

// Enter with Shift held never sends: it breaks the line in either send-key setting, and only the
// send key itself (Enter alone, or Ctrl+Enter) sends what was typed.
TEST_F(ChatWindowTest, OnlyTheSendKeyItselfSendsAndShiftEnterBreaksTheLine) {
    const auto [me, other] = friends(QStringLiteral("shi"), QStringLiteral("kang"));
    TestXmppClient* peer = online(other);
    TfrmChat* chat = nullptr;
    ASSERT_NO_FATAL_FAILURE(openChatShown(me, other, chat));

    struct Case {
        int style;  // 0 Enter sends, 1 Ctrl+Enter sends
        Qt::KeyboardModifiers modifiers;
        bool sends;
    } cases[] = {
        {0, Qt::ShiftModifier, false}, {0, Qt::ControlModifier, false},
        {0, Qt::NoModifier, true},     {1, Qt::ShiftModifier, false},
        {1, Qt::NoModifier, false},    {1, Qt::ControlModifier, true},
        {0, Qt::KeypadModifier, true},
    };
    QStringList sent;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << c.style << " modifiers " << c.modifiers);
        chat->composer->setSendStyle(c.style);
        ASSERT_NO_FATAL_FAILURE(clickInput(chat));
        MemberPath::pressKey(Qt::Key_End, Qt::ControlModifier);
        MemberPath::commitText(QStringLiteral("上海到宁波"));
        const QString before = chat->composer->edtSend->toPlainText();
        MemberPath::pressKey(c.modifiers & Qt::KeypadModifier ? Qt::Key_Enter : Qt::Key_Return,
                             c.modifiers);
        if (c.sends) {
            sent.append(before);
            EXPECT_TRUE(chat->composer->edtSend->toPlainText().isEmpty());
        } else {
            EXPECT_EQ(chat->composer->edtSend->toPlainText(), before + QStringLiteral("\n"));
        }
    }
    // The texts went out whole, with the lines broken in them, and nothing else went.
    ASSERT_TRUE(peerGot(peer, sent));
    EXPECT_EQ(sent.size(), 3);
    EXPECT_EQ(sent.front().count(QLatin1Char('\n')), 2);
}

// Alt or Ctrl with a letter never types the letter into the input: "ab" stays "ab", and a lone
// Alt+U followed by Enter sends nothing.
TEST_F(ChatWindowTest, AltOrCtrlWithALetterNeverTypesIntoTheInput) {
    const auto [me, other] = friends(QStringLiteral("bai"), QStringLiteral("cui"));
    TestXmppClient* peer = online(other);
    TfrmChat* chat = nullptr;
    ASSERT_NO_FATAL_FAILURE(openChatShown(me, other, chat));
    ASSERT_NO_FATAL_FAILURE(clickInput(chat));

    MemberPath::typeText(QStringLiteral("ab"));
    for (const Qt::Key key : {Qt::Key_S, Qt::Key_U, Qt::Key_F})
        MemberPath::pressKey(key, Qt::AltModifier);
    MemberPath::pressKey(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(chat->composer->edtSend->toPlainText(), QStringLiteral("ab"));
    EXPECT_EQ(MemberPath::focus(), chat->composer->edtSend);

    MemberPath::pressKey(Qt::Key_A, Qt::ControlModifier);
    MemberPath::pressKey(Qt::Key_Backspace);
    ASSERT_TRUE(chat->composer->edtSend->toPlainText().isEmpty());
    MemberPath::pressKey(Qt::Key_U, Qt::AltModifier);
    MemberPath::pressKey(Qt::Key_Return);
    MemberPath::commitText(QStringLiteral("运费多少"));
    MemberPath::pressKey(Qt::Key_Return);
    // The peer gets the one text, nothing before it.
    ASSERT_TRUE(peerGot(peer, {QStringLiteral("运费多少")}));
}

// What the member types after a click in the conversation goes on in the input: keys, an input
// method's text, Enter, a paste, Backspace and Delete. A selection there is still his to copy.
TEST_F(ChatWindowTest, TypingAfterAClickInTheConversationGoesToTheInput) {
    const auto [me, other] = friends(QStringLiteral("kong"), QStringLiteral("mao"));
    addLogs(me, other, 3, QStringLiteral("宁波到上海"));
    TestXmppClient* peer = online(other);
    TfrmChat* chat = nullptr;
    ASSERT_NO_FATAL_FAILURE(openChatShown(me, other, chat));
    ASSERT_TRUE(waitFor([&] { return bodies(chat->lstRecv).size() == 3; }, kWait));
    ASSERT_NO_FATAL_FAILURE(clickInput(chat));
    MemberPath::typeText(QStringLiteral("ab"));

    QWidget* pane = chat->lstRecv->viewport();
    QTest::mouseClick(pane, Qt::LeftButton, {}, QPoint(20, 10));
    MemberPath::typeText(QStringLiteral("cd"));
    EXPECT_EQ(chat->composer->edtSend->toPlainText(), QStringLiteral("abcd"));
    EXPECT_EQ(MemberPath::focus(), chat->composer->edtSend);

    // A word chosen with a double click: copied with Ctrl+C.
    QTextCursor second(chat->lstRecv->document()->findBlockByNumber(1));
    second.movePosition(QTextCursor::EndOfBlock);
    const QPoint word = chat->lstRecv->cursorRect(second).center() - QPoint(4, 0);
    const auto chooseWord = [&] {
        QTest::mouseDClick(pane, Qt::LeftButton, {}, word);
        return MemberPath::focus() == chat->lstRecv && chat->lstRecv->textCursor().hasSelection();
    };
    ASSERT_TRUE(chooseWord()) << "the double click chose nothing";
    const QString selected = chat->lstRecv->textCursor().selectedText();
    MemberPath::pressKey(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), selected);
    EXPECT_EQ(chat->composer->edtSend->toPlainText(), QStringLiteral("abcd"));

    const struct {
        const char* how;
        std::function<void()> type;
        std::function<QString(const QString&)> result;
    } cases[] = {
        {"a key", [] { MemberPath::typeText(QStringLiteral("e")); },
         [](const QString& t) { return t + QStringLiteral("e"); }},
        {"an input method", [] { MemberPath::commitText(QStringLiteral("运费")); },
         [](const QString& t) { return t + QStringLiteral("运费"); }},
        {"a paste", [] { MemberPath::pressKey(Qt::Key_V, Qt::ControlModifier); },
         [&](const QString& t) { return t + selected; }},
        {"Backspace", [] { MemberPath::pressKey(Qt::Key_Backspace); },
         [](const QString& t) { return t.chopped(1); }},
        {"Delete, with the input's cursor at its start",
         [&] {
             chat->composer->edtSend->moveCursor(QTextCursor::Start);
             MemberPath::pressKey(Qt::Key_Delete);
         },
         [](const QString& t) { return t.mid(1); }},
    };
    QString typed = QStringLiteral("abcd");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        ASSERT_TRUE(chooseWord());
        c.type();
        typed = c.result(typed);
        EXPECT_EQ(chat->composer->edtSend->toPlainText(), typed);
        EXPECT_EQ(MemberPath::focus(), chat->composer->edtSend);
    }
    // Enter stays with the conversation, where it sends what the input holds, as in the input.
    ASSERT_TRUE(chooseWord());
    MemberPath::pressKey(Qt::Key_Return);
    EXPECT_TRUE(chat->composer->edtSend->toPlainText().isEmpty());
    ASSERT_TRUE(peerGot(peer, {typed}));
}

// A send mode chosen from the ▼ menu, with the mouse or with the keys, or the menu folded with
// Escape, hands the keyboard back to the input: what the member types next goes on there, and the
// chosen send key sends it.
TEST_F(ChatWindowTest, ChoosingASendModeHandsTheKeyboardBackToTheInput) {
    const auto [me, other] = friends(QStringLiteral("lu"), QStringLiteral("ding"));
    TestXmppClient* peer = online(other);
    TfrmChat* chat = nullptr;
    ASSERT_NO_FATAL_FAILURE(openChatShown(me, other, chat));

    const struct {
        const char* how;
        int style;  // 0 Enter sends, 1 Ctrl+Enter sends, -1 the menu folded with Escape
        bool byKeys;
    } cases[] = {
        {"Ctrl+Enter clicked", 1, false},
        {"Enter chosen with the arrow keys", 0, true},
        {"the menu folded with Escape, Enter still sends", -1, true},
    };
    QStringList sent;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        ASSERT_NO_FATAL_FAILURE(clickInput(chat));
        MemberPath::commitText(QStringLiteral("运费"));
        QTest::mouseClick(chat->composer->btnSendStyle, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return chat->composer->sendStyleMenu->isVisible(); }));
        QAction* wanted = c.style < 0    ? nullptr
                          : c.style == 0 ? chat->composer->Enter1
                                         : chat->composer->CtrlEnter1;
        if (!wanted) {
            MemberPath::pressKey(Qt::Key_Escape);
        } else if (c.byKeys) {
            for (int i = 0; i < 3 && chat->composer->sendStyleMenu->activeAction() != wanted; ++i)
                MemberPath::pressKey(Qt::Key_Down);
            ASSERT_EQ(chat->composer->sendStyleMenu->activeAction(), wanted);
            MemberPath::pressKey(Qt::Key_Return);
        } else {
            QTest::mouseClick(chat->composer->sendStyleMenu, Qt::LeftButton, {},
                              chat->composer->sendStyleMenu->actionGeometry(wanted).center());
        }
        ASSERT_TRUE(waitFor([&] { return !chat->composer->sendStyleMenu->isVisible(); }));
        EXPECT_TRUE(!wanted || wanted->isChecked());
        EXPECT_EQ(MemberPath::focus(), chat->composer->edtSend) << nameOf(MemberPath::focus());

        MemberPath::typeText(QStringLiteral("abc"));
        EXPECT_EQ(chat->composer->edtSend->toPlainText(), QStringLiteral("运费abc"));
        MemberPath::pressKey(Qt::Key_Return, c.style == 1 ? Qt::ControlModifier : Qt::NoModifier);
        EXPECT_FALSE(chat->composer->sendStyleMenu->isVisible()) << "the key opened the menu again";
        EXPECT_TRUE(chat->composer->edtSend->toPlainText().isEmpty());
        sent.append(QStringLiteral("运费abc"));
    }
    ASSERT_TRUE(peerGot(peer, sent));
}

// Tab in the input moves on to the next control, as in every other field, and Shift+Tab comes
// back; Ctrl+Tab types a tab. Nothing the key did not say reaches the contact.
TEST_F(ChatWindowTest, TabInTheInputMovesOnAndCtrlTabTypesATab) {
    const auto [me, other] = friends(QStringLiteral("tao"), QStringLiteral("wei"));
    TestXmppClient* peer = online(other);
    TfrmChat* chat = nullptr;
    ASSERT_NO_FATAL_FAILURE(openChatShown(me, other, chat));

    const struct {
        const char* how;
        Qt::KeyboardModifiers modifiers;
        QWidget* focusAfter;
        QString sent;
    } cases[] = {
        {"Tab", Qt::NoModifier, chat->composer->send, QStringLiteral("xy")},
        {"Ctrl+Tab", Qt::ControlModifier, chat->composer->edtSend, QStringLiteral("x\ty")},
    };
    QStringList sent;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        ASSERT_NO_FATAL_FAILURE(clickInput(chat));
        MemberPath::typeText(QStringLiteral("x"));
        MemberPath::pressKey(Qt::Key_Tab, c.modifiers);
        EXPECT_EQ(MemberPath::focus(), c.focusAfter) << nameOf(MemberPath::focus());
        if (MemberPath::focus() != chat->composer->edtSend) {
            EXPECT_EQ(chat->composer->edtSend->toPlainText().toStdString(), "x");
            MemberPath::pressKey(Qt::Key_Tab, Qt::ShiftModifier);
            ASSERT_EQ(MemberPath::focus(), chat->composer->edtSend) << nameOf(MemberPath::focus());
        }
        MemberPath::typeText(QStringLiteral("y"));
        MemberPath::pressKey(Qt::Key_Return);
        sent.append(c.sent);
        EXPECT_TRUE(peerGot(peer, sent));
    }
}

// The ▼ send-key menu and the contact menu open at their control when the keyboard asks for them
// (Space on ▼; the Menu key or Shift+F10 on the contact list), never where the mouse pointer is.
TEST_F(ChatWindowTest, MenusAskedForFromTheKeyboardOpenAtTheirControl) {
    const auto [me, other] = friends(QStringLiteral("mo"), QStringLiteral("sha"));
    TfrmChat* chat = nullptr;
    ASSERT_NO_FATAL_FAILURE(openChatShown(me, other, chat));
    ASSERT_TRUE(waitFor([&] { return chat->pnlList->lbxContacts->currentRow() >= 0; }, kWait));
    // The pointer far from either control: the screen's top right corner.
    const QRect screen = chat->screen()->availableGeometry();
    QCursor::setPos(screen.topRight());

    const auto global = [](const QWidget* widget, const QRect& rect) {
        return QRect(widget->mapToGlobal(rect.topLeft()), rect.size());
    };
    const auto focusOn = [&](QWidget* wanted) {
        ASSERT_NO_FATAL_FAILURE(clickInput(chat));
        const bool forward = wanted != chat->pnlList->lbxContacts;
        for (int i = 0; i < 6 && MemberPath::focus() != wanted; ++i)
            MemberPath::pressKey(Qt::Key_Tab, forward ? Qt::NoModifier : Qt::ShiftModifier);
        ASSERT_EQ(MemberPath::focus(), wanted) << nameOf(MemberPath::focus());
    };
    const struct {
        const char* how;
        QWidget* control;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QMenu* menu;
        std::function<QRect()> at;  // where the menu belongs, in global coordinates
    } cases[] = {
        {"Space on ▼", chat->composer->btnSendStyle, Qt::Key_Space, Qt::NoModifier,
         chat->composer->sendStyleMenu,
         [&] {
             return global(chat->composer->btnSendStyle, chat->composer->btnSendStyle->rect());
         }},
        {"the Menu key on the list", chat->pnlList->lbxContacts, Qt::Key_Menu, Qt::NoModifier,
         chat->pnlList->contactMenu,
         [&] {
             return global(chat->pnlList->lbxContacts->viewport(),
                           chat->pnlList->lbxContacts->visualItemRect(
                               chat->pnlList->lbxContacts->currentItem()));
         }},
        {"Shift+F10 on the list", chat->pnlList->lbxContacts, Qt::Key_F10, Qt::ShiftModifier,
         chat->pnlList->contactMenu,
         [&] {
             return global(chat->pnlList->lbxContacts->viewport(),
                           chat->pnlList->lbxContacts->visualItemRect(
                               chat->pnlList->lbxContacts->currentItem()));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        ASSERT_NO_FATAL_FAILURE(focusOn(c.control));
        MemberPath::pressKey(c.key, c.modifiers);
        ASSERT_TRUE(MemberPath::waitForPopup(c.menu)) << "no menu";
        const QRect menu = c.menu->geometry();
        const QRect control = c.at();
        // Right below the control or right above it, and across from it.
        const bool below = std::abs(menu.top() - (control.bottom() + 1)) <= 2;
        const bool above = std::abs(menu.bottom() + 1 - control.top()) <= 2;
        EXPECT_TRUE(below || above) << rectText(menu) << " beside " << rectText(control);
        EXPECT_TRUE(menu.left() <= control.right() && menu.right() >= control.left())
            << rectText(menu) << " beside " << rectText(control);
        EXPECT_TRUE(screen.contains(menu)) << rectText(menu);
        MemberPath::pressKey(Qt::Key_Escape);
        ASSERT_TRUE(MemberPath::waitForPopupClosed(c.menu, chat)) << nameOf(MemberPath::focus());
    }
}

// Enter, and Ctrl+Enter where that is the send key, does what the control with the keyboard says.
// In the contact list, whichever list it shows, it takes the selected row as a click does (the
// history panel closes) and the keyboard goes on in the input; in the conversation and in the
// history it sends what the input holds to the contact shown, as the input's send key and "发送"
// do; on any other button it presses that button, and on "关闭" it closes the window. No button is
// a default one.
TEST_F(ChatWindowTest, EnterSendsFromTheViewsTakesTheListsRowAndPressesAButton) {
    const auto [me, other, third] =
        friends(QStringLiteral("rao"), QStringLiteral("gu"), QStringLiteral("ye"));
    addLogs(me, other, 2, QStringLiteral("旧话"));
    TestXmppClient* peer = online(other);
    TestXmppClient* thirdPeer = online(third);
    TfrmChat* chat = nullptr;
    ASSERT_NO_FATAL_FAILURE(openChatShown(me, other, chat));
    ASSERT_TRUE(waitFor([&] { return bodies(chat->lstRecv).size() == 2; }, kWait));
    for (const QPushButton* button : chat->findChildren<QPushButton*>())
        EXPECT_FALSE(button->isDefault()) << nameOf(button);

    const QPointer<TfrmChat> open(chat);
    ChatContactList* contacts = chat->pnlList;
    QListWidget* list = contacts->lbxContacts;
    ChatComposer* composer = chat->composer;
    const QString caption = QStringLiteral("与") + other.name + QStringLiteral(" 聊天中");
    const auto chosen = [&] {
        return list->currentItem() ? list->currentItem()->text() : QString();
    };
    // The recent contacts with the peer chosen, and the history open beside the conversation.
    const auto backToThePeer = [&] {
        QTest::mouseClick(contacts->btnLastContact, Qt::LeftButton);
        if (chosen() != other.name) {
            ASSERT_NO_FATAL_FAILURE(clickContact(chat, other.name));
        }
        // The first click on the peer's row loads his conversation afresh: 聊天记录 waits for it.
        ASSERT_TRUE(waitFor([&] { return !bodies(chat->lstRecv).isEmpty(); }, kWait));
        // Opened afresh: "查看更多" pressed before may have found no older page.
        if (!chat->pnlChatLogs->isHidden())
            QTest::mouseClick(chat->btnChatLogs, Qt::LeftButton);
        QTest::mouseClick(chat->btnChatLogs, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return bodies(chat->pnlChatLogs->edtLogs).size() == 2; }, kWait));
    };
    const auto reach = [&](QWidget* target) {
        for (int i = 0; i < 20 && MemberPath::focus() != target; ++i)
            MemberPath::pressKey(Qt::Key_Tab);
        ASSERT_EQ(MemberPath::focus(), target) << nameOf(MemberPath::focus());
    };

    enum Does { TakesRow, Nothing, Sends, Presses };
    const struct {
        const char* control;
        QWidget* target;
        QPushButton* shows;  // the list to show first
        Does does;
    } controls[] = {
        {"the recent contacts", list, contacts->btnLastContact, TakesRow},
        {"all contacts", list, contacts->btnAllContact, TakesRow},
        {"the empty list of system messages", list, contacts->btnSystemInfo, Nothing},
        {"the conversation", chat->lstRecv, nullptr, Sends},
        {"the history", chat->pnlChatLogs->edtLogs, nullptr, Sends},
        {"查看更多", chat->pnlChatLogs->btnMore, nullptr, Presses},
        {"聊天记录", chat->btnChatLogs, nullptr, Presses},
        {"最近联系人", contacts->btnLastContact, nullptr, Presses},
        {"所有联系人", contacts->btnAllContact, nullptr, Presses},
        {"系统消息", contacts->btnSystemInfo, nullptr, Presses},
        {"黑名单", contacts->btnBlockContact, nullptr, Presses},
        {"▼", composer->btnSendStyle, nullptr, Presses},
        {"发送", composer->send, nullptr, Sends},
    };
    QStringList sent;
    const auto typeAndReach = [&](QWidget* target, QPushButton* shows) {
        ASSERT_NO_FATAL_FAILURE(backToThePeer());
        if (shows)
            QTest::mouseClick(shows, Qt::LeftButton);
        const QString text = QStringLiteral("第%1句").arg(sent.size() + 1);
        ASSERT_NO_FATAL_FAILURE(clickInput(chat));
        MemberPath::commitText(text);
        ASSERT_NO_FATAL_FAILURE(reach(target));
    };
    for (const int style : {0, 1}) {
        (style == 0 ? composer->Enter1 : composer->CtrlEnter1)->trigger();
        const Qt::KeyboardModifiers sendKey = style == 0 ? Qt::NoModifier : Qt::ControlModifier;
        for (const auto& c : controls) {
            SCOPED_TRACE(testing::Message()
                         << (style == 0 ? "Enter" : "Ctrl+Enter") << " on " << c.control);
            const QString text = QStringLiteral("第%1句").arg(sent.size() + 1);
            ASSERT_NO_FATAL_FAILURE(typeAndReach(c.target, c.shows));
            // A list refilled has no row chosen: the member chooses the peer's with the keys.
            for (int i = 0; i < 3 && c.does == TakesRow && chosen() != other.name; ++i)
                MemberPath::pressKey(Qt::Key_Down);
            auto* button = qobject_cast<QAbstractButton*>(c.target);
            QSignalSpy pressed(button ? button : composer->send, &QAbstractButton::clicked);

            MemberPath::pressKey(Qt::Key_Return, sendKey);
            ASSERT_TRUE(open) << "the window closed";
            if (c.does == Sends) {
                EXPECT_TRUE(composer->edtSend->toPlainText().isEmpty());
                EXPECT_EQ(chat->windowTitle().toStdString(), caption.toStdString());
                sent.append(text);
                continue;
            }
            EXPECT_EQ(composer->edtSend->toPlainText().toStdString(), text.toStdString());
            EXPECT_TRUE(composer->note().isEmpty()) << composer->note().toStdString();
            if (c.does == TakesRow) {
                EXPECT_EQ(MemberPath::focus(), composer->edtSend) << nameOf(MemberPath::focus());
                EXPECT_EQ(chosen().toStdString(), other.name.toStdString());
                EXPECT_EQ(chat->windowTitle().toStdString(), caption.toStdString());
                EXPECT_TRUE(chat->pnlChatLogs->isHidden()) << "the row was not taken";
            } else {
                EXPECT_EQ(pressed.count(), c.does == Presses ? 1 : 0);
                if (composer->sendStyleMenu->isVisible()) {
                    MemberPath::pressKey(Qt::Key_Escape);
                    ASSERT_TRUE(MemberPath::waitForPopupClosed(composer->sendStyleMenu, chat));
                }
            }
            // The input's own send key sends the text, with a mark that tells it from the text
            // as it stood when the key above was pressed.
            ASSERT_NO_FATAL_FAILURE(backToThePeer());
            ASSERT_NO_FATAL_FAILURE(clickInput(chat));
            MemberPath::pressKey(Qt::Key_End, Qt::ControlModifier);
            MemberPath::typeText(QStringLiteral("+"));
            MemberPath::pressKey(Qt::Key_Return, sendKey);
            EXPECT_TRUE(composer->edtSend->toPlainText().isEmpty());
            sent.append(text + QStringLiteral("+"));
        }
    }
    EXPECT_TRUE(peerGot(peer, sent));
    EXPECT_TRUE(peerGot(thirdPeer, {}));

    // "关闭" with the keyboard closes the window; what the input held goes nowhere.
    ASSERT_NO_FATAL_FAILURE(typeAndReach(composer->btnClose, nullptr));
    MemberPath::pressKey(Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return !open || !open->isVisible(); }, kWait));
    EXPECT_TRUE(peerGot(peer, sent));
}

// The login lapses while the member types in the chat input, 8 keys a second and some words
// through an input method: the box "登录已失效" waits until he pauses, every key and word he
// typed is in the input, and after his "否" he types on there.
TEST_F(ChatWindowTest, ALapseBoxWaitsWhileTheMemberTypesInTheChatInput) {
    const auto [me, other] = friends(QStringLiteral("wei"), QStringLiteral("zhao"));
    TfrmChat* chat = nullptr;
    ASSERT_NO_FATAL_FAILURE(openChatShown(me, other, chat));
    // The login lapses once the window's own requests (its first history page, the recent
    // contacts) have been answered: one still under way on a busy machine would be refused as
    // well, and its failure comes as a box of its own after the lapse box.
    const WebNormalAdapter* adapter = window->normalAdapter();
    ASSERT_TRUE(waitFor(
        [&] {
            for (const qint32 type : {REQ_GET_CHAT_LOGS, REQ_GET_LAST_CONTACT}) {
                if (adapter->isBusy(type) || adapter->waitingStarts(type) > 0)
                    return false;
            }
            return true;
        },
        kWait))
        << "the window's history and recent contacts were not answered";
    // The boxes the program asks for: the lapse is told by one.
    QStringList shown;
    MessageBoxService::setSink([&shown](const MessageBoxRequest& request) {
        shown.append(request.text);
        return showMessageBox(request);
    });
    const auto recorderBack = qScopeGuard([] { BoxRecorder::install(); });
    ASSERT_NO_FATAL_FAILURE(clickInput(chat));
    QPlainTextEdit* input = chat->composer->edtSend;

    // Every fifth turn a word through the input method; the letters include the box's own.
    const QString sentence = QStringLiteral("yes no 8 ok ");
    QString typed;
    int turns = 0;
    bool boxWhileTyping = false;
    const auto box = [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); };
    const auto typeOne = [&] {
        boxWhileTyping = boxWhileTyping || box() != nullptr;
        if (++turns % 5 == 0) {
            MemberPath::commitText(QStringLiteral("好的"));
            typed += QStringLiteral("好的");
            return;
        }
        const QString key = sentence.at(turns % sentence.size());
        MemberPath::typeText(key);
        typed += key;
    };
    QString boxText;
    MemberPath::Script member;
    member.then([&] { ASSERT_TRUE(env->state().forgetSession(me.name)); }).waitUntil([&] {
        typeOne();
        return !window->mLoggedIn || turns > 2000;
    });
    for (int i = 0; i < 40; ++i)
        member.then(typeOne);
    member.then(MemberPath::pause)
        .waitUntil([&] { return box() && box()->isAncestorOf(MemberPath::focus()); })
        .then(MemberPath::pause)  // he reads it
        .then([&] {
            boxText = box()->text();
            MemberPath::pressKey(Qt::Key_N);  // "否(N)"
        })
        .waitUntil([&] { return !box(); });
    ASSERT_TRUE(member.run()) << "stuck at step " << member.stuckAt()
                              << "; the boxes shown: " << shown.join(u'|').toStdString();
    EXPECT_EQ(shown.size(), 1) << shown.join(u'|').toStdString();
    EXPECT_FALSE(boxWhileTyping) << "the box came while he typed";
    EXPECT_TRUE(boxText.startsWith(QStringLiteral("登录已失效"))) << boxText.toStdString();
    EXPECT_EQ(input->toPlainText(), typed);

    // The keyboard is back where he typed.
    ASSERT_TRUE(waitFor([&] { return MemberPath::focus() == input; }))
        << nameOf(MemberPath::focus());
    MemberPath::typeText(QStringLiteral(" more"));
    EXPECT_EQ(input->toPlainText(), typed + QStringLiteral(" more"));
}
