// The chat window and the chat session against a real prosody and the fake
// service: a conversation both ways with a test peer, the send key, a send while disconnected or
// with no contact selected, history paging, stale pages, broken dates, a chat started from a
// message row or from the detail dialog, the freight message shown only to its poster, notices,
// a chat server that restarts under an open chat, a message for a window out of sight, the history
// panel near the screen's edge, the keyboard in the input, texts of several lines, Shift+Enter,
// the quote kept through another contact's message, a draft per contact, the history button and
// time stamps of a new conversation, the not-connected note once the chat is back, where the
// window opens and how it is resized, the keyboard after a send mode is chosen, and the newest
// line through a resize; the history opening at its newest line, Alt and Ctrl keys in the input,
// typing after a click in the conversation, answering a member who is not on the list, the
// contact list's row chosen from the keyboard as the recipient, none chosen after the contact shown
// is deleted, Tab in the input, menus opened from the keyboard at their control, and Enter
// sending from nowhere but the input and "发送" (in the contact list it takes the row); a message
// given up while no window shows its contact told in the main window and marked once his
// conversation is shown.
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

namespace {

using namespace std::chrono_literals;
using TestSupport::waitFor;
constexpr auto kWait = 15s;

struct ChatAccount {
    QString name;
    QString password;
    FakeMember* member = nullptr;
};

QStringList lines(const QTextEdit* view) {
    return view->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The message lines of a view (the second line of each entry, without its two blanks).
QStringList bodies(const QTextEdit* view) {
    QStringList out;
    const QStringList all = lines(view);
    for (int i = 1; i < all.size(); i += 2)
        out.append(all[i].mid(2));
    return out;
}

// Where each line of message text begins in a view, in the view's pixels: the first character
// after the blanks in front of every line that holds text of a message, whether the line began
// with the message, with a line break in it or where the view's width wrapped it.
QList<int> textLineStarts(const QTextEdit* view) {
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

std::string rectText(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4")
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height())
        .toStdString();
}

std::string nameOf(const QWidget* widget) {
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

}  // namespace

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

ProsodyServer* ChatWindowTest::s_server = nullptr;
QString ChatWindowTest::s_error;
int ChatWindowTest::s_seq = 0;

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

TEST_F(ChatWindowTest, AMessageFromAnotherContactMarksItUnreadUntilItIsOpened) {
    const auto [me, current, other] =
        friends(QStringLiteral("han"), QStringLiteral("yang"), QStringLiteral("zhu"));
    TestXmppClient* otherPeer = online(other);
    loginWithChat(me);
    TfrmChat* chat = chatWith(current);
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(waitFor([&] { return chat->pnlList->lbxContacts->currentItem() != nullptr; }));

    otherPeer->sendMessage(addressOf(me), gloox::Message::Chat, "有空吗");
    ASSERT_TRUE(
        waitFor([&] { return ContactManager::instance().GetStatus(other.name) == 2; }, kWait));
    EXPECT_FALSE(bodies(chat->lstRecv).contains(QStringLiteral("有空吗")));
    // The sender has become a recent contact and is listed.
    QList<QListWidgetItem*> rows =
        chat->pnlList->lbxContacts->findItems(other.name, Qt::MatchExactly);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(chat->currentPeer(), current.name);

    chat->pnlList->lbxContacts->setCurrentItem(rows.front());
    chat->lbxContactsClick();
    EXPECT_EQ(ContactManager::instance().GetStatus(other.name), 1);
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

// "聊天记录" widens the window to the right; where that would cross the screen's right edge,
// the window moves left instead, so the history, its scroll bar and "查看更多" stay in sight.
TEST_F(ChatWindowTest, TheHistoryPanelWidensTheWindowWithinTheScreen) {
    const auto [me, other] = friends(QStringLiteral("lu"), QStringLiteral("kong"));
    addLogs(me, other, 3, QStringLiteral("记录"));
    TfrmChat* chat = nullptr;
    ASSERT_NO_FATAL_FAILURE(openChatShown(me, other, chat));
    ASSERT_TRUE(waitFor([&] { return bodies(chat->lstRecv).size() == 3; }, kWait));

    const QRect area = chat->screen()->availableGeometry();
    ASSERT_GE(area.width(), chat->frameGeometry().width() + chat->pnlChatLogs->width())
        << "a screen narrower than the widened window (" << rectText(area)
        << "): CTest runs this program on a 1280x800 screen, tests/gui/offscreen-screen.json";
    const auto onScreen = [&](const QWidget* widget) {
        return area.contains(QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()));
    };
    const struct {
        const char* where;
        int gap;  // from the screen's right edge; -1: where the window opened
    } cases[] = {{"where it opened", -1}, {"moved near the right edge", 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        if (c.gap >= 0) {
            // The member drags the window there.
            const QRect frame = chat->frameGeometry();
            const QPoint to(area.right() - c.gap - frame.width() + 1, frame.top());
            chat->move(to);
            ASSERT_TRUE(waitFor([&] { return chat->frameGeometry().topLeft() == to; }));
        }
        const int top = chat->frameGeometry().top();
        QTest::mouseClick(chat->btnChatLogs, Qt::LeftButton);
        ASSERT_FALSE(chat->pnlChatLogs->isHidden());
        ASSERT_TRUE(waitFor([&] { return bodies(chat->pnlChatLogs->edtLogs).size() == 3; }, kWait));
        EXPECT_TRUE(waitFor([&] { return area.contains(chat->frameGeometry()); }))
            << rectText(chat->frameGeometry()) << " on " << rectText(area);
        EXPECT_TRUE(onScreen(chat->pnlChatLogs->btnMore));
        EXPECT_TRUE(onScreen(chat->pnlChatLogs->edtLogs->verticalScrollBar()));
        EXPECT_EQ(chat->frameGeometry().top(), top);
        QTest::mouseClick(chat->btnChatLogs, Qt::LeftButton);
        ASSERT_TRUE(chat->pnlChatLogs->isHidden());
    }
}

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
    ASSERT_TRUE(
        waitFor([&] { return ContactManager::instance().GetStatus(other.name) == 2; }, kWait));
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

// The chat window opens where the member put the last one, inside the screen, and with the size
// he gave it; the history panel adds its width to that size and takes it away again.
TEST_F(ChatWindowTest, TheWindowOpensWhereTheMemberPutItAndKeepsHisSize) {
    const auto [me, first, second] =
        friends(QStringLiteral("zou"), QStringLiteral("xiong"), QStringLiteral("jin"));
    TfrmChat* chat = nullptr;
    ASSERT_NO_FATAL_FAILURE(openChatShown(me, first, chat));
    const QRect area = chat->screen()->availableGeometry();
    const QSize opened = chat->size();

    // The member drags the window and makes it larger (the window manager's doing).
    const QSize larger = opened + QSize(120, 90);
    chat->resize(larger);
    ASSERT_EQ(chat->size(), larger);
    const QPoint put(area.left() + 40, area.top() + 30);
    chat->move(put);
    ASSERT_TRUE(waitFor([&] { return chat->pos() == put; }));

    const struct {
        const char* how;
        std::function<TfrmChat*()> open;
    } cases[] = {
        {"a chat with another member replaces the window", [&] { return chatWith(second); }},
        {"closed, then a chat asked for again",
         [&] {
             window->chat()->chatWindow()->composer->btnClose->click();
             return chatWith(first);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        chat = c.open();
        ASSERT_NE(chat, nullptr);
        ASSERT_TRUE(MemberPath::showAndActivate(chat));
        EXPECT_EQ(chat->pos(), put);
        EXPECT_EQ(chat->size(), larger);
    }

    // The history panel widens the member's size and gives the width back.
    addLogs(me, first, 1, QStringLiteral("记录"));
    ASSERT_NO_FATAL_FAILURE(clickContact(chat, second.name));
    ASSERT_NO_FATAL_FAILURE(clickContact(chat, first.name));
    ASSERT_TRUE(waitFor([&] { return bodies(chat->lstRecv).size() == 1; }, kWait));
    QTest::mouseClick(chat->btnChatLogs, Qt::LeftButton);
    ASSERT_FALSE(chat->pnlChatLogs->isHidden());
    EXPECT_EQ(chat->size(), larger + QSize(chat->pnlChatLogs->width(), 0));
    QTest::mouseClick(chat->btnChatLogs, Qt::LeftButton);
    EXPECT_EQ(chat->size(), larger);

    // A place that is no longer on the screen (a smaller screen since) is brought onto it.
    chat->move(area.right() - 30, area.bottom() - 30);
    chat->composer->btnClose->click();
    chat = chatWith(first);
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(MemberPath::showAndActivate(chat));
    EXPECT_TRUE(area.contains(chat->frameGeometry()))
        << rectText(chat->frameGeometry()) << " on " << rectText(area);
}

// "聊天记录" on a screen without room for the history panel's designed width (a laptop at 150 %,
// run so by the ctest gui_chat_narrow_1280x800_150): the panel opens narrower, the window stays
// inside the screen, title bar and right edge included, and closing the panel gives its width back.
TEST_F(ChatWindowTest, TheHistoryOpensInsideTheScreen) {
    const auto [me, other] = friends(QStringLiteral("qian"), QStringLiteral("sun"));
    addLogs(me, other, 2, QStringLiteral("记录"));
    TfrmChat* chat = nullptr;
    ASSERT_NO_FATAL_FAILURE(openChatShown(me, other, chat));
    ASSERT_TRUE(waitFor([&] { return bodies(chat->lstRecv).size() == 2; }, kWait));
    const QRect area = chat->screen()->availableGeometry();
    const QSize before = chat->size();

    QTest::mouseClick(chat->btnChatLogs, Qt::LeftButton);
    ASSERT_FALSE(chat->pnlChatLogs->isHidden());
    ASSERT_TRUE(waitFor([&] { return !bodies(chat->pnlChatLogs->edtLogs).isEmpty(); }, kWait));
    QCoreApplication::processEvents();
    EXPECT_TRUE(area.contains(chat->frameGeometry()))
        << rectText(chat->frameGeometry()) << " on " << rectText(area);
    EXPECT_GE(chat->pnlChatLogs->width(), 240);
    EXPECT_GT(chat->width(), before.width() + 240);
    const QRect panel(chat->pnlChatLogs->mapTo(chat, QPoint()), chat->pnlChatLogs->size());
    EXPECT_TRUE(chat->rect().contains(panel)) << rectText(panel) << " in " << chat->width();

    QTest::mouseClick(chat->btnChatLogs, Qt::LeftButton);
    EXPECT_TRUE(chat->pnlChatLogs->isHidden());
    EXPECT_EQ(chat->size(), before);
}

// The history panel opens at its newest line, on a screen of any size, and again when it is
// opened once more; an older page asked for with "查看更多" shows the entries it brought.
TEST_F(ChatWindowTest, TheHistoryOpensAtItsNewestLine) {
    const auto [me, other] = friends(QStringLiteral("jiang"), QStringLiteral("shen"));
    addLogs(me, other, 30, QStringLiteral("今天的运价"));
    TfrmChat* chat = nullptr;
    ASSERT_NO_FATAL_FAILURE(openChatShown(me, other, chat));
    ASSERT_TRUE(waitFor([&] { return bodies(chat->lstRecv).size() == 20; }, kWait));
    QTextEdit* view = chat->pnlChatLogs->edtLogs;
    const auto inView = [view](QTextCursor::MoveOperation where) {
        QTextCursor cursor(view->document());
        cursor.movePosition(where);
        return view->viewport()->rect().contains(view->cursorRect(cursor));
    };
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        QTest::mouseClick(chat->btnChatLogs, Qt::LeftButton);
        ASSERT_FALSE(chat->pnlChatLogs->isHidden());
        ASSERT_TRUE(waitFor([&] { return bodies(view).size() == 20; }, kWait));
        ASSERT_EQ(bodies(view).last(), QStringLiteral("今天的运价30"));
        ASSERT_GT(view->verticalScrollBar()->maximum(), 0) << "too few lines to scroll";
        EXPECT_TRUE(waitFor([&] { return inView(QTextCursor::End); }, 2s))
            << "the newest line is below the fold";
        if (opening == 1) {
            // Read up to the start, then close the panel: it opens at the newest line again.
            view->verticalScrollBar()->setValue(0);
        } else {
            QTest::mouseClick(chat->pnlChatLogs->btnMore, Qt::LeftButton);
            ASSERT_TRUE(waitFor([&] { return bodies(view).size() == 30; }, kWait));
            EXPECT_TRUE(waitFor([&] { return inView(QTextCursor::Start); }, 2s))
                << "the older entries asked for are out of view";
        }
        QTest::mouseClick(chat->btnChatLogs, Qt::LeftButton);
        ASSERT_TRUE(chat->pnlChatLogs->isHidden());
    }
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
    // Enter stays with the conversation, which sends nothing; the input's sends.
    ASSERT_TRUE(chooseWord());
    MemberPath::pressKey(Qt::Key_Return);
    EXPECT_EQ(chat->composer->edtSend->toPlainText(), typed);
    ASSERT_NO_FATAL_FAILURE(clickInput(chat));
    MemberPath::pressKey(Qt::Key_Return);
    ASSERT_TRUE(peerGot(peer, {typed}));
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

// The contact shown deleted from the contact menu (by the keys) leaves no row chosen: no other
// contact takes his place unasked, and a text then goes to nobody until the member chooses one.
TEST_F(ChatWindowTest, DeletingTheContactShownLeavesNoRowChosen) {
    const auto [me, first, second] =
        friends(QStringLiteral("xu"), QStringLiteral("ai"), QStringLiteral("ba"));
    TestXmppClient* firstPeer = online(first);
    TestXmppClient* secondPeer = online(second);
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
    {
        // The recent contacts filled again before the chat thread got to the deletion, as the
        // service's list of them or another contact's first message does whenever it comes:
        // the deleted one does not come back. Holding the contacts' lock keeps the chat thread
        // out until then.
        const std::lock_guard chatThreadWaits(*ContactManager::instance().GetLock());
        MemberPath::pressKey(Qt::Key_Return);
        chat->updateLastContatctUI();
        EXPECT_EQ(list->count(), 1);
        EXPECT_EQ(list->currentRow(), -1);
    }
    ASSERT_TRUE(MemberPath::waitForPopupClosed(menu, chat)) << nameOf(MemberPath::focus());
    EXPECT_EQ(MemberPath::focus(), list) << nameOf(MemberPath::focus());
    ASSERT_TRUE(waitFor([&] { return !ContactManager::instance().HasContact(first.name); }, kWait));
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->currentRow(), -1);

    ASSERT_NO_FATAL_FAILURE(clickInput(chat));
    MemberPath::typeText(QStringLiteral("after"));
    MemberPath::pressKey(Qt::Key_Return);
    EXPECT_EQ(chat->composer->lblSendNote->text().toStdString(),
              ChatComposer::NoContactNote.toStdString());
    EXPECT_EQ(chat->composer->edtSend->toPlainText().toStdString(), "after");
    EXPECT_TRUE(peerGot(secondPeer, {}));
    EXPECT_TRUE(peerGot(firstPeer, {}));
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

// The conversation keeps its newest line in view when the member makes the window shorter,
// taller, wider or narrower; once he has scrolled up to read, a resize leaves it where he put it.
TEST_F(ChatWindowTest, ResizingTheWindowKeepsTheNewestLineInView) {
    const auto [me, other] = friends(QStringLiteral("tang"), QStringLiteral("xu"));
    addLogs(me, other, 16, QStringLiteral("运价"));
    TestXmppClient* peer = online(other);
    TfrmChat* chat = nullptr;
    ASSERT_NO_FATAL_FAILURE(openChatShown(me, other, chat));
    ASSERT_TRUE(waitFor([&] { return bodies(chat->lstRecv).size() == 16; }, kWait));
    peer->sendMessage(addressOf(me), gloox::Message::Chat, "最新一条：明天装货");
    ASSERT_TRUE(waitFor(
        [&] {
            const QStringList shown = bodies(chat->lstRecv);
            return !shown.isEmpty() && shown.last() == QStringLiteral("最新一条：明天装货");
        },
        kWait));
    QTextEdit* view = chat->lstRecv;
    const auto newestInView = [view] {
        QTextCursor end(view->document());
        end.movePosition(QTextCursor::End);
        return view->viewport()->rect().contains(view->cursorRect(end));
    };
    ASSERT_TRUE(waitFor(newestInView)) << "the newest line is not in view before any resize";
    ASSERT_GT(view->verticalScrollBar()->maximum(), 0) << "too few lines to scroll";

    const QSize opened = chat->size();
    const QSize sizes[] = {opened + QSize(0, 200), opened + QSize(0, -150),
                           opened + QSize(300, -150), opened + QSize(0, -150)};
    for (const QSize& size : sizes) {
        SCOPED_TRACE(rectText(QRect(QPoint(), size)));
        chat->resize(size);
        ASSERT_EQ(chat->size(), size);
        EXPECT_TRUE(waitFor(newestInView, 2s));
    }

    // Scrolled up to the start to read: a resize does not take him back down.
    const auto firstInView = [view] {
        const QTextCursor start(view->document());
        return view->viewport()->rect().contains(view->cursorRect(start));
    };
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    MemberPath::pressKey(Qt::Key_Home, Qt::ControlModifier);
    ASSERT_TRUE(waitFor(firstInView));
    chat->resize(opened);
    QCoreApplication::processEvents();
    EXPECT_TRUE(firstInView());
    EXPECT_FALSE(newestInView());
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

// Enter, and Ctrl+Enter where that is the send key, does what the control with the keyboard says
// and nothing more. In the contact list, whichever list it shows, it takes the selected row as a
// click does (the history panel closes) and the keyboard goes on in the input; on "发送" it presses
// it; in the conversation, in the history and on the window's other buttons it does nothing. A
// text stays in the input until the input's own send key or "发送" sends it; no button is a
// default one.
TEST_F(ChatWindowTest, EnterSendsOnlyFromTheInputAndSendAndTakesTheListsRow) {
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
        if (chat->pnlChatLogs->isHidden())
            QTest::mouseClick(chat->btnChatLogs, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return bodies(chat->pnlChatLogs->edtLogs).size() == 2; }, kWait));
    };
    const auto reach = [&](QWidget* target) {
        for (int i = 0; i < 20 && MemberPath::focus() != target; ++i)
            MemberPath::pressKey(Qt::Key_Tab);
        ASSERT_EQ(MemberPath::focus(), target) << nameOf(MemberPath::focus());
    };

    enum Does { TakesRow, Nothing, Sends };
    const struct {
        const char* control;
        QWidget* target;
        QPushButton* shows;  // the list to show first
        Does does;
    } controls[] = {
        {"the recent contacts", list, contacts->btnLastContact, TakesRow},
        {"all contacts", list, contacts->btnAllContact, TakesRow},
        {"the empty list of system messages", list, contacts->btnSystemInfo, Nothing},
        {"the conversation", chat->lstRecv, nullptr, Nothing},
        {"the history", chat->pnlChatLogs->edtLogs, nullptr, Nothing},
        {"查看更多", chat->pnlChatLogs->btnMore, nullptr, Nothing},
        {"聊天记录", chat->btnChatLogs, nullptr, Nothing},
        {"最近联系人", contacts->btnLastContact, nullptr, Nothing},
        {"所有联系人", contacts->btnAllContact, nullptr, Nothing},
        {"系统消息", contacts->btnSystemInfo, nullptr, Nothing},
        {"黑名单", contacts->btnBlockContact, nullptr, Nothing},
        {"▼", composer->btnSendStyle, nullptr, Nothing},
        {"关闭", composer->btnClose, nullptr, Nothing},
        {"发送", composer->send, nullptr, Sends},
    };
    QStringList sent;
    for (const int style : {0, 1}) {
        (style == 0 ? composer->Enter1 : composer->CtrlEnter1)->trigger();
        const Qt::KeyboardModifiers sendKey = style == 0 ? Qt::NoModifier : Qt::ControlModifier;
        for (const auto& c : controls) {
            SCOPED_TRACE(testing::Message()
                         << (style == 0 ? "Enter" : "Ctrl+Enter") << " on " << c.control);
            ASSERT_NO_FATAL_FAILURE(backToThePeer());
            if (c.shows)
                QTest::mouseClick(c.shows, Qt::LeftButton);
            const QString text = QStringLiteral("第%1句").arg(sent.size() + 1);
            ASSERT_NO_FATAL_FAILURE(clickInput(chat));
            MemberPath::commitText(text);
            ASSERT_NO_FATAL_FAILURE(reach(c.target));
            // A list refilled has no row chosen: the member chooses the peer's with the keys.
            for (int i = 0; i < 3 && c.does == TakesRow && chosen() != other.name; ++i)
                MemberPath::pressKey(Qt::Key_Down);

            MemberPath::pressKey(Qt::Key_Return, sendKey);
            ASSERT_TRUE(open) << "the window closed";
            if (c.does == Sends) {
                EXPECT_TRUE(composer->edtSend->toPlainText().isEmpty());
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
                EXPECT_EQ(MemberPath::focus(), c.target) << nameOf(MemberPath::focus());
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
