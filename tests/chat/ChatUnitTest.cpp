// The chat core without a server: the contact store, the reading of headline pushes, the masking
// of the library's log lines, which sender counts as the service, and how the chat thread's
// events become thread and window messages.
#include "chat/ContactManager.h"
#include "chat/MxGlooxClient.h"
#include "chat/XChatRecvThread.h"
#include "core/GlobalValUtil.h"
#include "core/Messages.h"
#include "platform/ThreadMessageQueue.h"
#include "tests/chat/ChatWindowRecorder.h"

#include <gloox/message.h>
#include <gloox/rosteritem.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Builds an owned contact record with the given name and status (Offline unless given), ready to
// hand over to AddContact.
std::unique_ptr<MxUserData> record(const std::string& name, int status = MxUserData::Offline) {
    auto data = std::make_unique<MxUserData>();
    data->Init();
    data->name = name;
    data->status = status;
    return data;
}

class ContactManagerTest : public ::testing::Test {
protected:
    void SetUp() override { store.Clear(); }

    // Loads a roster of these items (address, and the name given to it or "") into the store.
    void loadRoster(std::initializer_list<std::pair<std::string, std::string>> items) {
        gloox::Roster roster;
        for (const auto& [jid, name] : items)
            roster.emplace(jid, new gloox::RosterItem(jid, name));
        store.LoadRoster(roster);
        // The roster holds raw pointers that this helper allocated and frees right after
        // LoadRoster, so the store must not keep the items themselves.
        for (auto& [key, item] : roster)
            delete item;
    }

    // Each test gets a store of its own, separate from ContactManager::instance(), which the
    // client tests further down share.
    ContactManager store;
};

TEST_F(ContactManagerTest, RecentContactsAreOnlyContactsAndGoWithThem) {
    store.AddContact("bob", record("bob"));
    store.AddLastContact(QStringLiteral("nobody"));
    store.AddLastContact(QStringLiteral("bob"));
    store.AddLastContact(QStringLiteral("bob"));
    // GetUserNames(0) lists the recent contacts. "nobody" is no contact, so adding it did nothing,
    // and bob appears once although he was added twice.
    EXPECT_EQ(store.GetUserNames(0), QStringList{QStringLiteral("bob")});
    store.RemoveContact("nobody");
    EXPECT_TRUE(store.IsLastContact(QStringLiteral("bob")));
    store.RemoveContact("bob");
    EXPECT_FALSE(store.HasContact(QStringLiteral("bob")));
    EXPECT_FALSE(store.IsLastContact(QStringLiteral("bob")));
    // An unknown user reads as status 0, so a removed contact is no longer found.
    EXPECT_EQ(store.GetStatus(QStringLiteral("bob")), 0);
}

TEST_F(ContactManagerTest, AnExistingEntryStays) {
    store.AddContact("bob", record("first", MxUserData::Online));
    // A second AddContact under a key already present is ignored, so the first record's Online
    // status is what remains.
    store.AddContact("bob", record("second", MxUserData::Offline));
    EXPECT_EQ(store.GetStatus(QStringLiteral("bob")), MxUserData::Online);
}

TEST_F(ContactManagerTest, PresenceAndUnreadMarks) {
    // Each row gives the status set first, the presence that then arrives, the expected status (1
    // for any available or away presence, 0 for unavailable) and whether the store marks the
    // contact as changed. The last row shows that an unread mark is replaced even when presence
    // alone would change nothing.
    const struct {
        const char* what;
        int before;
        int presence;
        int after;
        bool changed;
    } cases[] = {
        {"offline presence on unread", MxUserData::Unread, gloox::Presence::Unavailable, 0, true},
        {"online presence on online", MxUserData::Online, gloox::Presence::Available, 1, false},
        {"away counts as online", MxUserData::Offline, gloox::Presence::Away, 1, true},
        {"unread lost to unchanged presence", MxUserData::Unread, gloox::Presence::Available, 1,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store.Clear();
        store.AddContact("bob", record("bob"));
        store.SetStatus(QStringLiteral("bob"), c.before);
        store.SetPresence("bob", c.presence);
        EXPECT_EQ(store.GetStatus(QStringLiteral("bob")), c.after);
        EXPECT_EQ(store.IsStatusChanged("bob"), c.changed);
    }
    // ClearUnread leaves status 0 as it is and lowers 2 to 1. A user without an entry never counts
    // as changed.
    store.SetStatus(QStringLiteral("bob"), 0);
    store.ClearUnread(QStringLiteral("bob"));
    EXPECT_EQ(store.GetStatus(QStringLiteral("bob")), 0);
    store.SetStatus(QStringLiteral("bob"), 2);
    store.ClearUnread(QStringLiteral("bob"));
    EXPECT_EQ(store.GetStatus(QStringLiteral("bob")), 1);
    EXPECT_FALSE(store.IsStatusChanged("nobody"));
}

TEST_F(ContactManagerTest, QuotesAreFoundOnlyForToday) {
    std::vector<std::unique_ptr<OrderMsg>>* list = nullptr;
    // FindOrderMsg points the list at the contact's quotes, or leaves it null when there is no
    // such contact, and returns true only for a matching quote dated today.
    EXPECT_FALSE(store.FindOrderMsg(QStringLiteral("nobody"), QStringLiteral("x"), list));
    EXPECT_EQ(list, nullptr);

    store.AddContact("bob", record("bob"));
    ASSERT_FALSE(store.FindOrderMsg(QStringLiteral("bob"), QStringLiteral("上海→广州"), list));
    ASSERT_NE(list, nullptr);
    list->push_back(std::make_unique<OrderMsg>(
        OrderMsg{QStringLiteral("上海→广州"), QDate::currentDate().addDays(-1)}));
    // A quote with the same text but yesterday's date does not count as found.
    EXPECT_FALSE(store.FindOrderMsg(QStringLiteral("bob"), QStringLiteral("上海→广州"), list));
    // AddOrderMsg appends a second entry next to yesterday's one, and that new entry is what the
    // search then finds.
    store.AddOrderMsg(QStringLiteral("上海→广州"), list);
    EXPECT_EQ(list->size(), 2u);
    EXPECT_TRUE(store.FindOrderMsg(QStringLiteral("bob"), QStringLiteral("上海→广州"), list));
}

TEST_F(ContactManagerTest, RosterLoadReplacesEverything) {
    store.AddContact("old", record("old"));
    store.AddLastContact(QStringLiteral("old"));

    loadRoster({{"bob@localhost", "鲍勃"}, {"bob@other.example", "second"}, {"localhost", ""}});

    // Contacts are keyed by the part before '@', so the two bob addresses give one entry and the
    // domain-only address keeps its full text. The old contact and its place among the recents are
    // gone after the load.
    EXPECT_EQ(store.GetUserNames(1), (QStringList{"bob", "localhost"}));
    EXPECT_TRUE(store.GetUserNames(0).isEmpty());
    EXPECT_EQ(store.GetStatus(QStringLiteral("bob")), MxUserData::Offline);
}

// The roster comes again each time the chat connects again: a contact still on it keeps its
// place among the recent contacts and today's quotes, but not its presence of before.
TEST_F(ContactManagerTest, RosterLoadedAgainKeepsWhatIsKnownOfItsContacts) {
    store.AddContact("bob", record("bob", MxUserData::Online));
    store.AddContact("gone", record("gone", MxUserData::Online));
    store.AddLastContact(QStringLiteral("bob"));
    store.AddLastContact(QStringLiteral("gone"));
    std::vector<std::unique_ptr<OrderMsg>>* quotes = nullptr;
    ASSERT_FALSE(store.FindOrderMsg(QStringLiteral("bob"), QStringLiteral("宁波→上海"), quotes));
    store.AddOrderMsg(QStringLiteral("宁波→上海"), quotes);

    loadRoster({{"bob@localhost", "鲍勃"}, {"carol@localhost", ""}});

    // carol is new and bob stays. "gone" is no longer on the roster, so it drops out of the recent
    // list, while bob keeps his place there.
    EXPECT_EQ(store.GetUserNames(1), (QStringList{"bob", "carol"}));
    EXPECT_EQ(store.GetUserNames(0), QStringList{"bob"});
    // bob's Online from before is reset to Offline, but his quote from today is still found.
    // carol, being new, has none.
    EXPECT_EQ(store.GetStatus(QStringLiteral("bob")), MxUserData::Offline);
    EXPECT_TRUE(store.FindOrderMsg(QStringLiteral("bob"), QStringLiteral("宁波→上海"), quotes));
    EXPECT_FALSE(store.FindOrderMsg(QStringLiteral("carol"), QStringLiteral("宁波→上海"), quotes));
}

TEST_F(ContactManagerTest, EveryoneGoesOfflineWhenTheOwnConnectionEnds) {
    store.AddContact("bob", record("bob", MxUserData::Online));
    store.AddContact("carol", record("carol", MxUserData::Unread));
    store.AddContact("dave", record("dave", MxUserData::Offline));
    store.SetAllOffline();
    for (const char* user : {"bob", "carol", "dave"}) {
        SCOPED_TRACE(user);
        EXPECT_EQ(store.GetStatus(QString::fromLatin1(user)), MxUserData::Offline);
    }
    // Only the contacts whose status actually moved, bob from Online and carol from Unread, count
    // as changed. dave was Offline already and does not.
    EXPECT_TRUE(store.IsStatusChanged("bob"));
    EXPECT_TRUE(store.IsStatusChanged("carol"));
    EXPECT_FALSE(store.IsStatusChanged("dave"));
    // Presence after the connection is back counts as before.
    store.SetPresence("bob", gloox::Presence::Available);
    EXPECT_EQ(store.GetStatus(QStringLiteral("bob")), MxUserData::Online);
}

TEST_F(ContactManagerTest, LongUserNamesAreCutAtWholeCharacters) {
    const QString a = QString(1000, QChar(u'名')) + QStringLiteral("a");
    const QString b = QString(1000, QChar(u'名')) + QStringLiteral("b");
    // The key is cut to whole UTF-8 characters: the 1001-character names give 341 three-byte
    // characters (1023 bytes). The trailing 'a' and 'b' are cut away with the rest, so the two
    // names collide on one key. An empty name gives an empty key.
    const std::string key = ContactManager::toKey(a);
    EXPECT_EQ(key.size(), 1023u);  // 341 three-byte characters
    EXPECT_EQ(key, ContactManager::toKey(b));
    EXPECT_EQ(ContactManager::toKey(QString()), std::string());
}

TEST(HeadlinePush, TypeIsReadFromAJsonObjectOnly) {
    // A type counts only when the body is a JSON object with a positive whole-number "type", given
    // as a number or as a numeric string such as "3". Zero, negative, fractional, non-numeric or
    // missing types, arrays, plain numbers, empty text and malformed JSON all give 0.
    const struct {
        const char* body;
        int type;
    } cases[] = {
        {R"({"type":1})", 1},
        {R"({"type":"3","count":1,"ids":[7]})", 3},
        {R"({"type":4,"count":1,"ids":[{"id":7,"type":2}]})", 4},
        {R"({"type":7})", 7},
        {"0", 0},
        {"", 0},
        {R"({"type":0})", 0},
        {R"({"type":-2})", 0},
        {R"({"count":1})", 0},
        {R"({"type":"word"})", 0},
        {R"({"type":1.5})", 0},
        {"[1,2]", 0},
        {"not json", 0},
        {R"({"type":1)", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(mxp::MxSessionRouter::headlinePushType(c.body), c.type);
    }
}

TEST(GlooxLogMask, LoginExchangeAndPasswordNeverShow) {
    const std::string password = "p&<w>d";
    // Inside the auth, challenge, response and success elements the text is replaced by ******,
    // and a self-closing success has nothing to replace. A tag that only begins with such a name,
    // like authority, is left alone. The password is masked both as written and in its XML-escaped
    // form.
    const struct {
        std::string line;
        std::string masked;
    } cases[] = {
        {"<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='PLAIN'>AGFsaWNlAHB3</auth>",
         "<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='PLAIN'>******</auth>"},
        {"<challenge xmlns='x'>cj1hYmM=</challenge><response xmlns='x'>Yz1iaXdz</response>",
         "<challenge xmlns='x'>******</challenge><response xmlns='x'>******</response>"},
        {"<success xmlns='x'>dj1yZXN1bHQ=</success>", "<success xmlns='x'>******</success>"},
        {"<success xmlns='x'/>", "<success xmlns='x'/>"},
        {"<authority>kept</authority>", "<authority>kept</authority>"},
        {"<message><body>my p&<w>d and p&amp;&lt;w&gt;d</body></message>",
         "<message><body>my ****** and ******</body></message>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(mxp::MxConnection::maskLogText(c.line, password), c.masked);
    }
}

// Records the events of the XMPP client.
class RecordingEvents : public mxp::MxEventHandler {
public:
    // Records only the events the routing tests check, each as a short text; the other callbacks
    // do nothing.
    void OnConnect() override { events.push_back("connect"); }
    void OnReserved1() override {}
    void OnReserved2() override {}
    void OnDisconnect() override { events.push_back("disconnect"); }
    void OnContactList() override {}
    void OnTypedPush(int type, const std::string& body) override {
        events.push_back("push " + std::to_string(type) + " " + body);
    }
    void OnBuddyAdded(const std::string& user) override { events.push_back("buddy " + user); }
    void OnChatMessage(const std::string& user, const std::string& body) override {
        events.push_back("chat " + user + " " + body);
    }
    void OnRoster() override {}
    void OnRetrieveInitData() override { events.push_back("initdata"); }
    void OnPresenceChanged(const std::string&, int) override {}
    void OnPushNotify(const std::string& body) override { events.push_back("notice " + body); }

    std::vector<std::string> events;
};

TEST(MxGlooxClientRouting, PushesCountOnlyFromTheServiceAddress) {
    RecordingEvents events;
    mxp::MxGlooxClient client(&events);
    client.SetAccount("alice", "pw", "localhost", "localhost");
    client.CreateClient();

    const struct {
        gloox::Message::MessageType type;
        const char* from;
        const char* body;
        const char* event;  // nullptr: none
    } cases[] = {
        {gloox::Message::Headline, "localhost", R"({"type":2,"ids":[1]})",
         R"(push 2 {"type":2,"ids":[1]})"},
        {gloox::Message::Normal, "localhost", "initdata", "initdata"},
        {gloox::Message::Normal, "localhost", "通知", "notice 通知"},
        {gloox::Message::Headline, "mallory@localhost", R"({"type":1})", nullptr},
        {gloox::Message::Headline, "localhost/x", R"({"type":1})", nullptr},
        {gloox::Message::Normal, "other.example", "initdata", nullptr},
        {gloox::Message::Normal, "bob@localhost/VD", "通知", nullptr},
        {gloox::Message::Chat, "bob@localhost/VD", "你好", "chat bob 你好"},
        {gloox::Message::Chat, "bob@localhost/VD", "", nullptr},
        // A chat only from a member: a user at the own domain.
        {gloox::Message::Chat, "demo@other.example/VD", "你好", nullptr},
        {gloox::Message::Chat, "demo@other.example", "你好", nullptr},
        {gloox::Message::Chat, "localhost", "你好", nullptr},
        {gloox::Message::Chat, "demo@localhost", "你好", "chat demo 你好"},
        {gloox::Message::Error, "localhost", "x", nullptr},
        {gloox::Message::Groupchat, "localhost", R"({"type":1})", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " " + c.body);
        events.events.clear();
        // Every message is addressed to alice's own full address; only its type, its sender and
        // its body vary.
        gloox::Message message(c.type, gloox::JID("alice@localhost/VD"), c.body);
        message.setFrom(gloox::JID(c.from));
        // The router is driven directly, without a session object. Headline and normal messages
        // count only from the bare service domain. A chat counts only from a user at the own
        // domain and with a non-empty body, and is reported under the sender's local part. Error
        // and groupchat messages are never reported.
        client.router().handleMessage(message, nullptr);
        if (c.event)
            EXPECT_EQ(events.events, std::vector<std::string>{c.event});
        else
            EXPECT_TRUE(events.events.empty());
    }
}

// The session table and the member's own address, as the client's callers name them: nothing
// without a library client; an entry per peer whose first status stays; a status only for a peer
// with an entry; the table forgotten, and nothing more opened once the library client is gone.
TEST(MxGlooxClientSessions, TheTableFollowsTheClientsLifeByItsOwnNames) {
    RecordingEvents events;
    mxp::MxGlooxClient client(&events);
    client.SetAccount("alice", "pw", "localhost", "localhost");
    const mxp::MxJID own("alice@localhost/VD");
    // Before CreateClient there is no library client, so no session entry is made and even the
    // member's own address is not recognised as her own.
    client.CreateSession("bob", 3);
    EXPECT_FALSE(client.HasSession("bob"));
    EXPECT_FALSE(client.IsOwnJid(own));

    client.CreateClient();
    EXPECT_TRUE(client.IsOwnJid(own));
    EXPECT_FALSE(client.IsOwnJid(mxp::MxJID("bob@localhost/VD")));
    client.CreateSession("bob", 3);
    // The second CreateSession for bob leaves the first status, 3, in place. SetSessionStatus
    // changes only existing entries, so carol gets none and reads 0.
    client.CreateSession("bob", 7);
    EXPECT_TRUE(client.HasSession("bob"));
    EXPECT_EQ(client.GetSessionStatus("bob"), 3);
    client.SetSessionStatus("bob", 5);
    client.SetSessionStatus("carol", 1);
    EXPECT_EQ(client.GetSessionStatus("bob"), 5);
    EXPECT_FALSE(client.HasSession("carol"));
    EXPECT_EQ(client.GetSessionStatus("carol"), 0);

    // A headline whose type reads as 0 gives no push. Only the second one reaches the handler,
    // with its type and its whole body.
    client.handleHeadline("0");
    client.handleHeadline(R"({"type":3,"count":1,"ids":[9]})");
    EXPECT_EQ(events.events, std::vector<std::string>{R"(push 3 {"type":3,"count":1,"ids":[9]})"});

    client.ClearSessions();
    EXPECT_FALSE(client.HasSession("bob"));
    client.Disconnect();
    EXPECT_FALSE(client.IsOwnJid(own));
    // After Disconnect the library client is gone, so the address is no longer the member's own
    // and a new session is not opened.
    client.CreateSession("bob", 0);
    EXPECT_FALSE(client.HasSession("bob"));
}

TEST(MxGlooxClientRouting, SubscriptionOnlyFromMembersOfTheOwnDomainAndOnlyOnline) {
    RecordingEvents events;
    mxp::MxGlooxClient client(&events);
    client.SetAccount("alice", "pw", "localhost", "localhost");
    // No library client yet.
    EXPECT_FALSE(client.roster().handleSubscriptionRequest(gloox::JID("bob@localhost"), ""));
    client.CreateClient();
    // The client works on the shared ContactManager::instance(), so it is emptied first. Otherwise
    // contacts left by earlier tests could make the final check pass or fail by chance.
    ContactManager::instance().Clear();
    EXPECT_FALSE(client.roster().handleSubscriptionRequest(gloox::JID("eve@other.example"), ""));
    EXPECT_FALSE(client.roster().handleSubscriptionRequest(gloox::JID("localhost"), ""));
    // Only a user at the own domain is accepted, with or without a resource. Other domains and the
    // bare service domain are refused.
    EXPECT_TRUE(client.roster().handleSubscriptionRequest(gloox::JID("bob@localhost/VD"), ""));
    // Not logged in: nothing could reach the roster, so no contact is reported as added.
    EXPECT_TRUE(events.events.empty());
    EXPECT_FALSE(ContactManager::instance().HasContact(QStringLiteral("bob")));
}

TEST(XChatRecvThreadEvents, EventsBecomeThreadAndWindowMessages) {
    GlobalValUtil globals;
    ThreadMessageQueue feed;
    // Thread messages go to this feed, and window messages go to the recorder through SetHwnd
    // below.
    globals.mMsgThreadId = feed.id();
    ChatWindowRecorder window;
    XChatRecvThread::Options options;
    options.globals = &globals;
    XChatRecvThread chat(options);
    chat.SetHwnd(window.handle());

    chat.OnTypedPush(1, R"({"type":1})");
    chat.OnTypedPush(3, R"({"type":3,"ids":[1]})");
    chat.OnTypedPush(7, R"({"type":7})");
    chat.OnTypedPush(2, R"({"type":2,"ids":[2]})");
    chat.OnRetrieveInitData();
    const uint expected[] = {MSG_PUSH_NEW_MSG, MSG_PUSH_UPDATE_DELETE, MSG_PUSH_UPDATE_DEAL,
                             MSG_PUSH_RETRIEVE_INIT_DATA};
    // Only the first four messages on the feed are checked, each of which must arrive within a
    // second. Afterwards the push queue gives the type 3 body, then the type 2 body.
    for (const uint number : expected) {
        ThreadMessage message;
        ASSERT_TRUE(feed.get(message, 1s));
        EXPECT_EQ(message.message, number);
    }
    EXPECT_EQ(globals.mPushQueue.Pop(), QStringLiteral(R"({"type":3,"ids":[1]})"));
    EXPECT_EQ(globals.mPushQueue.Pop(), QStringLiteral(R"({"type":2,"ids":[2]})"));

    chat.OnChatMessage("bob", "第一条");
    chat.OnChatMessage("bob", "第二条");
    // An empty notice is still passed on to the window, with an empty string as its payload.
    chat.OnPushNotify("");
    chat.OnBuddyAdded("carol");
    chat.OnConnect();
    chat.OnDisconnect();
    // Attempts that fail the same way while the connection is down say nothing new.
    chat.OnDisconnect();
    const QList<ChatWindowRecorder::Received> chats = window.of(MSG_XCHAT_CHAT_MESSAGE);
    ASSERT_EQ(chats.size(), 2);
    EXPECT_EQ(chats[0].payload.value<TransMsg>(), (TransMsg{"bob", QStringLiteral("第一条")}));
    EXPECT_EQ(chats[1].payload.value<TransMsg>(), (TransMsg{"bob", QStringLiteral("第二条")}));
    ASSERT_EQ(window.count(MSG_PUSH_NOTIFY), 1);
    EXPECT_EQ(window.of(MSG_PUSH_NOTIFY)[0].payload.toString(), QString());
    EXPECT_EQ(window.of(MSG_XCHAT_BUDDY_ADDED)[0].payload.toString(), QStringLiteral("carol"));
    // The window gets the messages in the order of the calls, with a single DISCONNECTED although
    // OnDisconnect ran twice.
    EXPECT_EQ(window.numbers(),
              (QList<uint>{MSG_XCHAT_CHAT_MESSAGE, MSG_XCHAT_CHAT_MESSAGE, MSG_PUSH_NOTIFY,
                           MSG_XCHAT_BUDDY_ADDED, MSG_XCHAT_CONNECTED, MSG_XCHAT_DISCONNECTED}));
    // The first connection of a session (wParam 0); how the connection ended (lost: 0).
    EXPECT_EQ(window.of(MSG_XCHAT_DISCONNECTED)[0].wParam, quintptr(ChatEnd::Lost));
    EXPECT_EQ(window.of(MSG_XCHAT_CONNECTED)[0].wParam, 0u);
    // Once connected again, the next end is told again.
    chat.OnConnect();
    chat.OnDisconnect();
    EXPECT_EQ(window.count(MSG_XCHAT_DISCONNECTED), 2);
}

TEST(XChatRecvThreadEvents, CommandsBeforeAnyLoginAndStopDoNothingHarmful) {
    XChatRecvThread::Options options;
    GlobalValUtil globals;
    options.globals = &globals;
    XChatRecvThread chat(options);
    chat.addFriends(QStringLiteral("bob"));
    chat.sendmsg(QStringLiteral("bob"), QStringLiteral("hi"));
    chat.deleteFriends(QStringLiteral("bob"));
    // The commands before any login start nothing. Once stop has run, a later login does not start
    // the thread either.
    EXPECT_FALSE(chat.isRunning());
    chat.stop();
    chat.login(QStringLiteral("alice"), QStringLiteral("pw"));  // after stop: never starts
    EXPECT_FALSE(chat.isRunning());
}

}  // namespace
