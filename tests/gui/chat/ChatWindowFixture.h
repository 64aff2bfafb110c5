#pragma once

// What the chat window's tests share: a real prosody and the fake service, members with the same
// account on both, peers online as test clients, and the member's own ways into the window.
#include "chat/ContactManager.h"
#include "core/ClientSettings.h"
#include "core/GlobalValUtil.h"
#include "core/Messages.h"
#include "core/MiscUtil.h"
#include "gui/board/BoardPage.h"
#include "gui/chat/ChatComposer.h"
#include "gui/chat/ChatContactList.h"
#include "gui/chat/ChatHistoryPanel.h"
#include "gui/chat/ChatSession.h"
#include "gui/chat/ChatStatusNote.h"
#include "gui/chat/ChatUnsentNote.h"
#include "gui/chat/ChatWindowPlace.h"
#include "gui/chat/TfrmChat.h"
#include "gui/main/NoticeQueue.h"
#include "gui/main/TfrmNotify.h"
#include "gui/publish/PublishHooks.h"
#include "gui/publish/TfrmShowInfo.h"
#include "gui/widgets/DrawGrid.h"
#include "gui/widgets/WindowForward.h"
#include "tests/chat/StallingRelay.h"
#include "tests/gui/BoxRecorder.h"
#include "tests/gui/MainWindowFixture.h"
#include "tests/gui/MemberPath.h"
#include "tests/support/TestSupport.h"
#include "tests/xmppserver/ProsodyServer.h"
#include "tests/xmppserver/TestXmppClient.h"
#include "webapi/postinfo2_tag.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>

#include <gloox/message.h>

#include <array>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

namespace ChatWindowTesting {

using namespace std::chrono_literals;
using TestSupport::waitFor;
inline constexpr auto kWait = 15s;

struct ChatAccount {
    QString name;
    QString password;
    FakeMember* member = nullptr;
};

inline QStringList lines(const QTextEdit* view) {
    return view->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The message lines of a view (the second line of each entry, without its two blanks).
inline QStringList bodies(const QTextEdit* view) {
    QStringList out;
    const QStringList all = lines(view);
    for (int i = 1; i < all.size(); i += 2)
        out.append(all[i].mid(2));
    return out;
}

// Where each line of message text begins in a view, in the view's pixels: the first character
// after the blanks in front of every line that holds text of a message, whether the line began
// with the message, with a line break in it or where the view's width wrapped it.
inline QList<int> textLineStarts(const QTextEdit* view) {
    static const QRegularExpression header(QStringLiteral("^\\(.*\\) \\S+:$"));
    QList<int> starts;
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        if (text.trimmed().isEmpty() || header.match(text).hasMatch())
            continue;
        const QTextLayout* layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            int at = layout->lineAt(i).textStart();
            while (at < text.size() && text.at(at) == QLatin1Char(' '))
                ++at;
            QTextCursor cursor(block);
            cursor.setPosition(block.position() + at);
            starts.append(view->cursorRect(cursor).left());
        }
    }
    return starts;
}

inline std::string rectText(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4")
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height())
        .toStdString();
}

inline std::string nameOf(const QWidget* widget) {
    if (!widget)
        return "none";
    return (QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') +
            widget->objectName())
        .toStdString();
}

// The offscreen platform has no window manager. When a dialog closes, a window manager hands the
// activation back to the dialog's parent; this stand-in does the same for the dialogs it watches,
// and, as there, that comes before anything the program asks for after the dialog has gone.
class WindowManagerStandIn : public QObject {
public:
    void watch(QWidget* dialog) { dialog->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* dialog = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::Hide && dialog && dialog->parentWidget())
            dialog->parentWidget()->window()->activateWindow();
        return false;
    }
};

}  // namespace ChatWindowTesting

using namespace ChatWindowTesting;

// The main window with its own chat session against the suite's prosody: settings put back, the
// contacts and the chat state emptied, and the window manager's alerts recorded for each test.
class ChatWindowTest : public MainWindowFixture {
protected:
    static void SetUpTestSuite() {
        s_server = new ProsodyServer(TestSupport::certPath(QStringLiteral("server.crt")),
                                     TestSupport::certPath(QStringLiteral("server.key")));
        s_server->start(&s_error);
    }
    static void TearDownTestSuite() {
        delete s_server;
        s_server = nullptr;
    }

    void SetUp() override {
        MainWindowFixture::SetUp();
        ASSERT_TRUE(s_server && s_server->isRunning()) << s_error.toStdString();
        MiscUtil* util = MiscUtil::instance();
        mSavedSettings = util->clientSettings();
        ClientSettings settings = mSavedSettings;
        settings.xmppPort = s_server->port();
        util->setClientSettings(settings);
        util->ChatSendStyleIndex = 0;
        ownChat = true;
        ContactManager::instance().Clear();
        GlobalValUtil::instance()->mChatPostText.clear();
        GlobalValUtil::instance()->mChatPostPeer.clear();
        GlobalValUtil::instance()->mChatLogCursor = 0;
        ChatWindowPlace::forget();
        WindowForward::setAlerter([this](QWidget* window) { mAlerts.append(window); });
    }
    void TearDown() override {
        WindowForward::setAlerter({});
        for (auto& peer : mPeers)
            peer->stop();
        mPeers.clear();
        MainWindowFixture::TearDown();
        MiscUtil::instance()->setClientSettings(mSavedSettings);
    }

    // A member of the fake service with the same account on the chat server.
    ChatAccount account(const QString& base) {
        ChatAccount a;
        a.name = base + QString::number(++s_seq);
        a.password = QStringLiteral("pw-") + a.name;
        a.member = addMember(a.name, a.password);
        EXPECT_TRUE(s_server->registerAccount(a.name, a.password))
            << s_server->lastError().toStdString();
        return a;
    }
    static void befriend(const ChatAccount& a, const ChatAccount& b) {
        EXPECT_TRUE(s_server->seedRoster(a.name, b.name + QStringLiteral("@localhost")));
        EXPECT_TRUE(s_server->seedRoster(b.name, a.name + QStringLiteral("@localhost")));
    }
    // New members, made in the order given: the member first, then those he chats with, each
    // on his contact list and he on theirs.
    template <typename... Names>
    std::array<ChatAccount, 1 + sizeof...(Names)> friends(const QString& mine,
                                                          const Names&... theirs) {
        std::array<ChatAccount, 1 + sizeof...(Names)> all{account(mine), account(theirs)...};
        for (std::size_t i = 1; i < all.size(); ++i)
            befriend(all[0], all[i]);
        return all;
    }
    // Where a peer's message to `a` goes.
    static std::string addressOf(const ChatAccount& a) {
        return (a.name + QStringLiteral("@localhost")).toStdString();
    }
    // The other side of the conversation, online.
    TestXmppClient* online(const ChatAccount& a) {
        TestXmppClient::Settings settings;
        settings.jid = (a.name + QStringLiteral("@localhost/peer")).toStdString();
        settings.password = a.password.toStdString();
        settings.port = s_server->port();
        settings.caFile = TestSupport::certPath(QStringLiteral("ca.crt")).toStdString();
        mPeers.push_back(std::make_unique<TestXmppClient>(settings));
        TestXmppClient* peer = mPeers.back().get();
        peer->start();
        EXPECT_TRUE(peer->waitFor([](const TestXmppClient::State& s) { return s.available; }));
        return peer;
    }
    // Logs in through the dialog and waits until chat is usable.
    void loginWithChat(const ChatAccount& me) {
        openWindow();
        loginAs(me.name, me.password);
        ASSERT_TRUE(waitFor(
            [this] { return window->chat()->mChatConnected && window->chat()->mChatReady; }, kWait))
            << "the chat did not connect";
        // A peer writes to a member he sees online: until the server has taken the member's
        // presence, a message to his bare address is sent back (the test server keeps nothing
        // for members offline).
        ASSERT_TRUE(waitFor(
            [&] { return s_server->isAvailable(me.name + QStringLiteral("@localhost/VD")); },
            kWait))
            << "the server never saw the member online";
    }
    // Opens the chat window with `peer` as the main window does once a poster's name is known.
    TfrmChat* chatWith(const ChatAccount& peer) {
        window->chat()->StartChatWithUser(peer.name);
        TfrmChat* chat = window->chat()->chatWindow();
        EXPECT_NE(chat, nullptr);
        return chat;
    }
    // Logs in as `me` and opens the chat window with `other`, shown and active as the member
    // has it in front of him.
    void openChatShown(const ChatAccount& me, const ChatAccount& other, TfrmChat*& chat) {
        loginWithChat(me);
        chat = chatWith(other);
        ASSERT_NE(chat, nullptr);
        ASSERT_TRUE(MemberPath::showAndActivate(chat));
    }
    // The member's click into the input, which takes the keyboard. The click activates the
    // window it lands in, as a window manager does: a box closed a moment before may not yet
    // have handed activation back on a busy machine.
    static void clickInput(TfrmChat* chat) {
        if (QApplication::activeWindow() != chat) {
            ASSERT_TRUE(MemberPath::showAndActivate(chat));
        }
        QTest::mouseClick(chat->composer->edtSend->viewport(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return MemberPath::focus() == chat->composer->edtSend; }))
            << nameOf(MemberPath::focus());
    }
    // The member's click on `name` in the contact list.
    static void clickContact(TfrmChat* chat, const QString& name) {
        const QList<QListWidgetItem*> rows =
            chat->pnlList->lbxContacts->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(rows.size(), 1);
        QTest::mouseClick(chat->pnlList->lbxContacts->viewport(), Qt::LeftButton, {},
                          chat->pnlList->lbxContacts->visualItemRect(rows.front()).center());
    }
    // Over to all contacts and back: the list is filled again and nothing is selected.
    static void showRecentContactsAgain(TfrmChat* chat) {
        QTest::mouseClick(chat->pnlList->btnAllContact, Qt::LeftButton);
        QTest::mouseClick(chat->pnlList->btnLastContact, Qt::LeftButton);
        ASSERT_EQ(chat->pnlList->lbxContacts->currentRow(), -1);
    }
    static bool peerGot(TestXmppClient* peer, const QStringList& texts) {
        return peer->waitFor(
            [&](const TestXmppClient::State& s) {
                QStringList got;
                for (const auto& m : s.messages)
                    if (m.type == gloox::Message::Chat)
                        got.append(QString::fromStdString(m.body));
                return got == texts;
            },
            kWait);
    }
    void addLogs(const ChatAccount& a, const ChatAccount& b, int count, const QString& prefix) {
        for (int i = 1; i <= count; ++i) {
            FakeChatLog log;
            log.sender = i % 2 ? a.name : b.name;
            log.receiver = i % 2 ? b.name : a.name;
            log.createDate = 1618000000123LL + i * 60000LL;
            log.content = prefix + QString::number(i);
            env->state().addChatLog(log);
        }
    }
    // The newest entry of the conversation's log is "好的" (the peer's or the member's); once the
    // window shows it, the peer says "好的": that is shown too.
    void expectPeerRepeatShown(const QString& myName, const QString& peerName,
                               bool memberWroteLast) {
        const auto [me, other] = friends(myName, peerName);
        addLogs(me, other, 2, QStringLiteral("旧"));
        TestXmppClient* peer = online(other);
        loginWithChat(me);
        const QString text = QStringLiteral("好的");
        FakeChatLog log;
        log.sender = memberWroteLast ? me.name : other.name;
        log.receiver = memberWroteLast ? other.name : me.name;
        log.createDate = 1618000000123LL + 10 * 60000LL;
        log.content = text;
        env->state().addChatLog(log);
        const std::string to = addressOf(me);
        TfrmChat* chat = nullptr;
        if (memberWroteLast) {
            chat = chatWith(other);
        } else {
            // The window opens for the peer's message, which the page holds as well.
            peer->sendMessage(to, gloox::Message::Chat, text.toStdString());
            ASSERT_TRUE(waitFor([this] { return window->chat()->chatWindow() != nullptr; }, kWait));
            chat = window->chat()->chatWindow();
        }
        ASSERT_NE(chat, nullptr);
        ASSERT_TRUE(waitFor([&] { return bodies(chat->lstRecv).size() == 3; }, kWait));
        EXPECT_EQ(bodies(chat->lstRecv).back(), text);

        peer->sendMessage(to, gloox::Message::Chat, text.toStdString());
        EXPECT_TRUE(waitFor([&] { return bodies(chat->lstRecv).size() == 4; }, kWait))
            << bodies(chat->lstRecv).join(u'|').toStdString();
        EXPECT_EQ(bodies(chat->lstRecv).back(), text);
    }
    // The poster's message on the board, logged in with chat; returns the row as the grid shows it.
    postinfo2_tag loginWithPosterRow(
        const ChatAccount& me, const ChatAccount& poster,
        const QString& content = QStringLiteral("宁波到上海 拼箱 5方 今天装货")) {
        FakeMessage message;
        message.userId = poster.member->userId;
        message.type = 1;
        message.content = content;
        message.addTime = QDateTime::currentDateTime();
        env->state().addMessage(message);
        loginWithChat(me);
        EXPECT_TRUE(waitFor(
            [&] {
                return window->board()->dgdListMessage->RowCount() >= 1 &&
                       WebdataAdapter::GetRow(0, window->mDataAdapter->mListView).has_value();
            },
            kWait));
        return WebdataAdapter::GetRow(0, window->mDataAdapter->mListView).value_or(postinfo2_tag());
    }
    // A double click on a cell of the first row, as the member makes it.
    void doubleClickFirstRow(int column) {
        DrawGrid& grid = *window->board()->dgdListMessage;
        const QPoint centre = grid.CellRect(column, 0).center();
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, centre);
    }
    // Inside the detail dialog's own loop (a double click on the first row's text opens it) the
    // member presses "聊天" and, once the chat window is there, closes the dialog.
    void chatFromDetail() {
        bool chatPressed = false;
        bool closed = false;
        WindowManagerStandIn windowManager;
        QTimer member;
        member.setInterval(20);
        QObject::connect(&member, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<TfrmShowInfo*>(QApplication::activeModalWidget());
            if (!dialog || closed)
                return;
            if (!chatPressed && dialog->btnChat->isVisible()) {
                chatPressed = true;
                ASSERT_EQ(dialog->parentWidget(), window.get());
                windowManager.watch(dialog);
                QTest::mouseClick(dialog->btnChat, Qt::LeftButton);
            } else if (chatPressed && window->chat()->chatWindow()) {
                closed = true;
                QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
            }
        });
        member.start();
        doubleClickFirstRow(1);  // the message's text: its detail
        ASSERT_TRUE(waitFor([&] { return closed && !QApplication::activeModalWidget(); }, kWait));
    }
    // A member not on `me`'s list writes (`wasContact`: he was, until the member deleted him);
    // the window that opens lists him, and the member answers him from the keyboard.
    void expectStrangerAnswered(bool wasContact) {
        const ChatAccount me = account(QStringLiteral("yan"));
        const ChatAccount stranger = account(QStringLiteral("qiu"));
        if (wasContact)
            befriend(me, stranger);
        TestXmppClient* peer = online(stranger);
        loginWithChat(me);
        if (wasContact) {
            TfrmChat* before = chatWith(stranger);
            ASSERT_NE(before, nullptr);
            ASSERT_TRUE(
                waitFor([&] { return before->pnlList->lbxContacts->currentRow() >= 0; }, kWait));
            before->pnlList->menuDeleleClick();
            ASSERT_TRUE(waitFor(
                [&] { return !ContactManager::instance().HasContact(stranger.name); }, kWait));
            before->close();
            ASSERT_TRUE(waitFor([this] { return window->chat()->chatWindow() == nullptr; }));
        }

        peer->sendMessage(addressOf(me), gloox::Message::Chat, "你好，有去广州的车吗？");
        ASSERT_TRUE(waitFor([this] { return window->chat()->chatWindow() != nullptr; }, kWait));
        TfrmChat* chat = window->chat()->chatWindow();
        ASSERT_TRUE(waitFor([&] { return chat->pnlList->lbxContacts->currentRow() >= 0; }, kWait))
            << "the sender is not listed";
        EXPECT_EQ(chat->pnlList->lbxContacts->currentItem()->text(), stranger.name);
        ASSERT_TRUE(MemberPath::showAndActivate(chat));
        ASSERT_NO_FATAL_FAILURE(clickInput(chat));
        MemberPath::commitText(QStringLiteral("有，明天发车"));
        MemberPath::pressKey(Qt::Key_Return);
        EXPECT_TRUE(chat->composer->lblSendNote->text().isEmpty())
            << chat->composer->lblSendNote->text().toStdString();
        EXPECT_TRUE(peerGot(peer, {QStringLiteral("有，明天发车")}));
    }
    // Logs in as `me` with the chat going through a relay that can kill the link.
    void loginThroughRelay(const ChatAccount& me) {
        mRelay = std::make_unique<StallingRelay>(s_server->port());
        ClientSettings settings = MiscUtil::instance()->clientSettings();
        settings.xmppPort = mRelay->port();
        MiscUtil::instance()->setClientSettings(settings);
        loginWithChat(me);
    }
    // The link dies and stays dead; the member writes `text` in the shown `chat`: it waits,
    // marked so.
    void writeWhileTheLinkIsDead(TfrmChat* chat, const QString& text) {
        ASSERT_TRUE(MemberPath::showAndActivate(chat));
        mRelay->stallCurrent(StallingRelay::Stall::BothWays);
        mRelay->setAccepting(false);
        ASSERT_NO_FATAL_FAILURE(clickInput(chat));
        MemberPath::commitText(text);
        MemberPath::pressKey(Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return !window->chat()->mChatConnected; }, 30s));
        ASSERT_TRUE(waitFor(
            [&] { return chat->lstRecv->toPlainText().contains(ChatSendMarks::WaitingMark); },
            kWait));
    }
    // The member logs out while the message waits (the chat session ends: it is given up), and
    // logs in again once the chat server can be reached.
    void logOutAndBackIn(const ChatAccount& me, ChatUnsentNote* note, const QString& told) {
        window->menus().acLogout->trigger();
        ASSERT_TRUE(waitFor([&] { return note->isVisible(); }, kWait))
            << "the member was not told of the message given up";
        EXPECT_EQ(note->text(), told);
        saveScreenshot(window.get(), QStringLiteral("chat-unsent-note"));
        mRelay->setAccepting(true);
        loginAs(me.name, me.password);
        ASSERT_TRUE(waitFor(
            [this] { return window->chat()->mChatConnected && window->chat()->mChatReady; }, 20s));
        EXPECT_TRUE(note->isVisible()) << "gone before the conversation was shown";
    }
    // The given-up `text` stands once in `chat`'s conversation, marked as not sent.
    static void expectMarkedNotSent(TfrmChat* chat, const QString& text) {
        ASSERT_TRUE(waitFor(
            [&] { return chat->lstRecv->toPlainText().contains(ChatSendMarks::FailedMark); },
            kWait))
            << chat->lstRecv->toPlainText().toStdString();
        EXPECT_EQ(bodies(chat->lstRecv).count(text), 1)
            << chat->lstRecv->toPlainText().toStdString();
        EXPECT_EQ(chat->lstRecv->toPlainText().count(ChatSendMarks::FailedMark), 1);
    }
    static QStringList numbered(const QString& prefix, int from, int to) {
        QStringList out;
        for (int i = from; i <= to; ++i)
            out.append(prefix + QString::number(i));
        return out;
    }

    static ProsodyServer* s_server;
    static QString s_error;
    static int s_seq;
    ClientSettings mSavedSettings;
    std::vector<std::unique_ptr<TestXmppClient>> mPeers;
    // Between the client and the chat server where a test needs the network to fail.
    std::unique_ptr<StallingRelay> mRelay;
    // The windows for which the window manager was asked to draw the member's attention.
    QList<QWidget*> mAlerts;
};
