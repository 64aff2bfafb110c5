// Message numbers and the delivery of pushes and value payloads.
#include "core/Messages.h"

#include <QObject>

#include <gtest/gtest.h>

#include <set>

#include "core/GlobalValUtil.h"
#include "platform/MessageEvent.h"
#include "platform/MessageRouter.h"
#include "platform/ThreadMessageQueue.h"
#include "tests/support/TestSupport.h"

// The scan runs five numbers past each end of the range, so a name given to a number outside it
// would show up in the begin and end checks below.
TEST(MessagesTest, EveryNumberLiesInItsRangeAndTheRestOfTheRangeIsFree) {
    std::set<uint> used;
    std::set<std::string> names;
    for (uint n = MSG_FIRST - 5; n <= MSG_LAST + 5; ++n) {
        if (const char* name = Messages::messageName(n)) {
            used.insert(n);
            names.insert(name);
        }
    }
    // Counting distinct names as well as numbers catches two numbers sharing one name: 55 numbers
    // with 55 names means each name is used once.
    EXPECT_EQ(used.size(), 55u);
    EXPECT_EQ(names.size(), 55u);
    EXPECT_EQ(*used.begin(), MSG_FIRST);
    EXPECT_EQ(*used.rbegin(), MSG_LAST);
    // The range the program's messages keep to, whatever is added later.
    EXPECT_EQ(MSG_FIRST, 10001u);
    EXPECT_EQ(MSG_LAST, 10067u);
    EXPECT_GE(MSG_UPDATE_USERINFO_RESULT, 10001u);
    EXPECT_LE(MSG_UPDATE_USERINFO_RESULT, 10067u);
    EXPECT_EQ(MSG_SELF_MSGS_RESULT, 10006u);
    EXPECT_EQ(MSG_LOGIN_REFUSED, 10007u);
    EXPECT_EQ(MSG_XCHAT_SEND_STATE, 10009u);
    EXPECT_EQ(MSG_REPEAT_POST_RESULT, 10010u);
    EXPECT_EQ(MSG_XCHAT_SEND_KEPT, 10018u);

    // Free numbers: 10011 to 10021 is eleven, less 10018 taken by MSG_XCHAT_SEND_KEPT, plus 10040
    // and 10053 gives twelve; with the 55 used that covers all 67 numbers from 10001 to 10067.
    std::set<uint> freeNumbers{10040, 10053};
    for (uint n = 10011; n <= 10021; ++n)
        freeNumbers.insert(n);
    freeNumbers.erase(MSG_XCHAT_SEND_KEPT);
    // Comparing the two membership tests with != is an exclusive or: each number in the range must
    // be used or free, never both and never neither.
    for (uint n = MSG_FIRST; n <= MSG_LAST; ++n)
        EXPECT_NE(used.count(n) == 1, freeNumbers.count(n) == 1) << n;
}

TEST(MessagesTest, PushTypesSelectTheirThreadMessage) {
    // Types 1 to 4 map to their messages; zero, negative and out-of-range types give 0, which
    // callers read as no message to post.
    const std::pair<int, uint> table[] = {
        {1, MSG_PUSH_NEW_MSG},
        {2, MSG_PUSH_UPDATE_DEAL},
        {3, MSG_PUSH_UPDATE_DELETE},
        {4, MSG_PUSH_UPDATE_TYPE},
        {0, 0u},
        {5, 0u},
        {-1, 0u},
        {100, 0u},
    };
    for (const auto& [type, message] : table)
        EXPECT_EQ(Messages::typedPushMessage(type), message) << type;
}

class TypedPushTest : public ::testing::Test {
protected:
    // Points the state's message-thread id at this fixture's queue, so the routing calls post
    // where next() can read them.
    void SetUp() override { state.mMsgThreadId = queue.id(); }

    // The next thread message, or message 0 when none is queued.
    ThreadMessage next() {
        ThreadMessage m;
        // The tests read successive messages through this, so each call takes the message it
        // returns; an empty queue reads as message 0, checked in a single comparison.
        if (!queue.peek(m, true))
            m.message = 0;
        return m;
    }

    GlobalValUtil state;
    ThreadMessageQueue queue;
};

TEST_F(TypedPushTest, UpdatePushLeavesItsBodyInTheHolderBeforeTheMessage) {
    // The body holds non-ASCII text, so the check below also shows it comes out of the holder
    // unchanged after the UTF-8 round trip.
    const QByteArray body = QStringLiteral(u"{\"ids\":[7],\"note\":\"上海\"}").toUtf8();
    EXPECT_TRUE(Messages::routeTypedPush(state, 3, body));
    const ThreadMessage m = next();
    EXPECT_EQ(m.message, MSG_PUSH_UPDATE_DELETE);
    // Update messages carry zero parameters: the body reaches the reader through the holder, not
    // through the message.
    EXPECT_EQ(m.wParam, 0u);
    EXPECT_EQ(m.lParam, 0);
    EXPECT_EQ(state.PopPushText(), QStringLiteral(u"{\"ids\":[7],\"note\":\"上海\"}"));
}

TEST_F(TypedPushTest, OtherTypesPostNothingAndKeepNothing) {
    for (int type : {0, 5, -1, 99})
        EXPECT_FALSE(Messages::routeTypedPush(state, type, "{\"type\":0}")) << type;
    EXPECT_EQ(next().message, 0u);
    // Unknown types leave nothing in the holder: a stray body would otherwise be popped by the
    // next real update in place of its own.
    EXPECT_TRUE(state.mPushQueue.IsEmpty());
}

TEST_F(TypedPushTest, NewMessagePushCarriesNoBody) {
    EXPECT_TRUE(Messages::routeTypedPush(state, 1, "{\"type\":1,\"count\":2}"));
    EXPECT_EQ(next().message, MSG_PUSH_NEW_MSG);
    // Type 1 posts its message but keeps no body, so the holder stays in step with only the
    // messages that take one.
    EXPECT_TRUE(state.mPushQueue.IsEmpty());
}

// Each update message finds its own body: a burst handled late still gives every update.
TEST_F(TypedPushTest, BurstOfUpdatesGivesEachMessageItsOwnBody) {
    // Three updates queue before any is read; each pop must then return the body in the order the
    // messages were posted.
    Messages::routeTypedPush(state, 2, "{\"ids\":[1]}");
    Messages::routeTypedPush(state, 3, "{\"ids\":[2]}");
    Messages::routeTypedPush(state, 4, "{\"ids\":[3]}");
    const std::pair<uint, const char*> expected[] = {
        {MSG_PUSH_UPDATE_DEAL, "{\"ids\":[1]}"},
        {MSG_PUSH_UPDATE_DELETE, "{\"ids\":[2]}"},
        {MSG_PUSH_UPDATE_TYPE, "{\"ids\":[3]}"},
    };
    for (const auto& [message, body] : expected) {
        EXPECT_EQ(next().message, message);
        EXPECT_EQ(state.PopPushText(), QString::fromLatin1(body));
    }
    EXPECT_EQ(next().message, 0u);
}

TEST_F(TypedPushTest, UndeliverableUpdateDoesNotStayInTheHolder) {
    // With id 0 the post fails; the holder must end empty, or the next update that does get
    // through would pop this body instead of its own.
    state.mMsgThreadId = 0;  // no message thread yet
    EXPECT_FALSE(Messages::routeTypedPush(state, 2, "{\"ids\":[1]}"));
    EXPECT_TRUE(state.mPushQueue.IsEmpty());

    // A closed queue has a valid id but refuses the post; the holder is again left empty.
    queue.close();
    state.mMsgThreadId = queue.id();
    EXPECT_FALSE(Messages::routeTypedPush(state, 4, "{\"ids\":[2]}"));
    EXPECT_TRUE(state.mPushQueue.IsEmpty());
}

TEST_F(TypedPushTest, ThreadMessagesGoToTheIdReadAtPostingTime) {
    ThreadMessageQueue other;
    EXPECT_TRUE(Messages::postToMessageThread(state, MSG_LIST_TOP_ROW_CHANGED, 3, 120));
    // Changing the id between the two posts shows that each post reads the id at that moment: the
    // second message reaches the other queue only.
    state.mMsgThreadId = other.id();
    EXPECT_TRUE(Messages::postToMessageThread(state, MSG_SEARCH_TOP_ROW_CHANGED, 0, 5));

    const ThreadMessage first = next();
    EXPECT_EQ(first.message, MSG_LIST_TOP_ROW_CHANGED);
    EXPECT_EQ(first.wParam, 3u);
    EXPECT_EQ(first.lParam, 120);
    ThreadMessage second;
    ASSERT_TRUE(other.peek(second, true));
    EXPECT_EQ(second.message, MSG_SEARCH_TOP_ROW_CHANGED);
    EXPECT_EQ(second.lParam, 5);
}

namespace {

// Records the number and payload of each MessageEvent and accepts it; every other event goes on to
// QObject.
class Recorder : public QObject {
public:
    bool event(QEvent* e) override {
        if (MessageEvent* m = MessageEvent::cast(e)) {
            messages.append(m->message);
            payloads.append(m->payload);
            return true;
        }
        return QObject::event(e);
    }
    QList<uint> messages;
    QVariantList payloads;
};

}  // namespace

// A chat message reaches the window as a copy: the sender may overwrite its record at once.
TEST(MessagesWindowTest, ChatEventsCarryValueCopies) {
    Recorder window;
    // The handle returned here is what sendWindow and postWindow address; it stops working after
    // the unregister call at the end.
    const WindowHandle handle = MessageRouter::instance().registerReceiver(&window);

    TransMsg last{QStringLiteral("alice"), QStringLiteral(u"你好")};
    ASSERT_TRUE(
        Messages::sendWindow(handle, MSG_XCHAT_CHAT_MESSAGE, 0, 0, QVariant::fromValue(last)));
    // The record is overwritten after sending: the window still seeing the first sender and text
    // shows the payload was copied when sent.
    last = TransMsg{QStringLiteral("bob"), QStringLiteral("next")};
    ASSERT_TRUE(
        Messages::sendWindow(handle, MSG_PUSH_NOTIFY, 0, 0, QVariant(QStringLiteral(u"系统通知"))));
    ASSERT_TRUE(Messages::postWindow(handle, MSG_SEARCH_DATA_CHANGED, 0, 1));

    // Delivery happens on the event loop, so the test waits for all three before checking their
    // order and payloads.
    ASSERT_TRUE(TestSupport::waitFor([&] { return window.messages.size() == 3; }));
    EXPECT_EQ(window.messages,
              (QList<uint>{MSG_XCHAT_CHAT_MESSAGE, MSG_PUSH_NOTIFY, MSG_SEARCH_DATA_CHANGED}));
    ASSERT_TRUE(window.payloads[0].canConvert<TransMsg>());
    EXPECT_EQ(window.payloads[0].value<TransMsg>(),
              (TransMsg{QStringLiteral("alice"), QStringLiteral(u"你好")}));
    EXPECT_EQ(window.payloads[1].toString(), QStringLiteral(u"系统通知"));

    MessageRouter::instance().unregisterReceiver(handle);
    // Once the receiver is unregistered, posting to its old handle returns false instead of being
    // delivered.
    EXPECT_FALSE(Messages::postWindow(handle, MSG_START_LOGIN));
}
