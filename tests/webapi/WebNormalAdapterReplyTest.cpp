// Each result goes to the object that asked for it: two windows or sessions that start the same
// kind of request at once each get their own answer, read their own run from the request object,
// and the window registered for the kind gets none of theirs.
#include "webapi/WebNormalAdapter.h"

#include "core/Messages.h"
#include "platform/MessageEvent.h"
#include "platform/MessageRouter.h"
#include "tests/support/TestSupport.h"
#include "tests/webapi/WebapiTestEnvironment.h"

#include <QObject>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// An asker: a registered receiver that reads, while it handles each message, what the kind's
// request object holds (as a window reads its result).
class Asker : public QObject {
public:
    explicit Asker(std::function<qint32()> readOwner) : mReadOwner(std::move(readOwner)) {
        handle = MessageRouter::instance().registerReceiver(this);
    }

    WindowHandle handle = 0;
    QList<uint> messages;
    QList<qint32> ownersRead;

protected:
    bool event(QEvent* event) override {
        const MessageEvent* message = MessageEvent::cast(event);
        if (!message)
            return QObject::event(event);
        messages.append(message->message);
        ownersRead.append(mReadOwner());
        return true;
    }

private:
    std::function<qint32()> mReadOwner;
};

FakeMember* member(const QString& name) {
    FakeState& state = WebapiTestEnvironment::get().state();
    if (FakeMember* existing = state.memberByName(name))
        return existing;
    FakeMember added;
    added.userName = name;
    added.password = QStringLiteral("pw-") + name;
    return state.addMember(added);
}

class WebNormalAdapterReplyTest : public ::testing::Test {
protected:
    void SetUp() override {
        WebapiTestEnvironment::get().reset();
        adapter = std::make_unique<WebNormalAdapter>();
    }
    void TearDown() override {
        adapter.reset();
        WebapiTestEnvironment::get().reset();
    }

    std::unique_ptr<WebNormalAdapter> adapter;
};

}  // namespace

// Two askers of one kind started back to back (the second waits for the first's result to be
// read), and a third start that names nobody: each named asker gets exactly its own answer and
// reads its own member's run; the registered window gets only the run that named nobody.
TEST_F(WebNormalAdapterReplyTest, TwoAskersOfOneKindAtOnceEachGetTheirOwnAnswer) {
    using Start = std::function<void(WebNormalAdapter&, qint32 userId, WindowHandle replyTo)>;
    using Read = std::function<qint32(WebNormalAdapter&)>;
    const struct {
        const char* name;
        uint message;
        qint32 requestType;
        Start start;
        Read owner;
        WebNormalAdapter::Receiver registered;
    } kinds[] = {
        {"repeat-post list", MSG_GET_REPEAT_POST_RESULT, REQ_GET_REPEAT_POST,
         [](WebNormalAdapter& a, qint32 id, WindowHandle to) { a.GetRepeatPost(id, to); },
         [](WebNormalAdapter& a) { return a.getRepeatPostRequest().mPara.userid; },
         WebNormalAdapter::Receiver::UploadRepeatManager},
        {"newest own messages", MSG_SELF_MSGS_RESULT, REQ_GET_SELF_MSGS,
         [](WebNormalAdapter& a, qint32 id, WindowHandle to) {
             a.GetSelfMsgs(id, 1, to);
         },
         [](WebNormalAdapter& a) { return a.selfMsgsRequest().mPara.userid; },
         WebNormalAdapter::Receiver::Upload},
        {"contact data", MSG_GET_CONTACT_RESULT, REQ_GET_CONTACT,
         [](WebNormalAdapter& a, qint32 id, WindowHandle to) { a.GetContact(id, to); },
         [](WebNormalAdapter& a) { return a.contactRequest().mPara.userid; },
         WebNormalAdapter::Receiver::ShowInfo},
    };
    FakeState& state = WebapiTestEnvironment::get().state();
    FakeMember* caller = member(QStringLiteral("reply-caller"));
    adapter->mToken = state.issueToken(caller).toUtf8();
    const qint32 first = member(QStringLiteral("reply-first"))->userId;
    const qint32 second = member(QStringLiteral("reply-second"))->userId;
    const qint32 third = member(QStringLiteral("reply-third"))->userId;

    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        WebNormalAdapter& a = *adapter;
        const auto owner = [&a, read = kind.owner] { return read(a); };
        Asker one(owner);
        Asker two(owner);
        Asker registered(owner);
        adapter->setReceiver(kind.registered, registered.handle);
        kind.start(*adapter, first, one.handle);
        kind.start(*adapter, second, two.handle);
        kind.start(*adapter, third, 0);
        ASSERT_TRUE(TestSupport::waitFor([&] {
            return !adapter->isBusy(kind.requestType) &&
                   adapter->waitingStarts(kind.requestType) == 0 && !registered.messages.isEmpty();
        }));
        EXPECT_EQ(one.messages, QList<uint>{kind.message});
        EXPECT_EQ(one.ownersRead, QList<qint32>{first});
        EXPECT_EQ(two.messages, QList<uint>{kind.message});
        EXPECT_EQ(two.ownersRead, QList<qint32>{second});
        EXPECT_EQ(registered.messages, QList<uint>{kind.message});
        EXPECT_EQ(registered.ownersRead, QList<qint32>{third});
    }
}

// An asker that has gone gets nothing, and nobody else gets its answer: the kind is free again.
TEST_F(WebNormalAdapterReplyTest, AnAnswerForAnAskerThatWentGoesToNobodyElse) {
    FakeState& state = WebapiTestEnvironment::get().state();
    adapter->mToken = state.issueToken(member(QStringLiteral("reply-caller"))).toUtf8();
    const qint32 id = member(QStringLiteral("reply-first"))->userId;
    const auto owner = [this] { return adapter->getRepeatPostRequest().mPara.userid; };
    Asker registered(owner);
    adapter->SetUploadRepeatManagerHwnd(registered.handle);
    auto gone = std::make_unique<Asker>(owner);
    adapter->GetRepeatPost(id, gone->handle);
    gone.reset();
    ASSERT_TRUE(TestSupport::waitFor([&] {
        return !adapter->isBusy(REQ_GET_REPEAT_POST) &&
               !WebapiTestEnvironment::get()
                    .service()
                    .requestsFor("/vd/msg/get_repeat_upload_status")
                    .isEmpty();
    }));
    // A later start of the kind runs at once and reaches its asker.
    Asker next(owner);
    adapter->GetRepeatPost(id, next.handle);
    ASSERT_TRUE(TestSupport::waitFor([&] { return !next.messages.isEmpty(); }));
    EXPECT_TRUE(registered.messages.isEmpty());
}
