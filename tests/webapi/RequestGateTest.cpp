#include "webapi/RequestGate.h"

#include "tests/support/TestSupport.h"
#include "tests/webapi/RecordingCallback.h"
#include "webapi/DeliveryAfterRun.h"
#include "webapi/DeliveryReceipt.h"
#include "webapi/DispatchedRequest.h"
#include "webapi/ThreadPoolManager_New.h"

#include <QList>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;

// --- the bookkeeping under the dispatcher -----------------------------------------------------

// A request whose description or own exchange fails by throwing.
class ThrowingRequest : public Webapi_base_New {
public:
    enum Failure { InDescription, InExchange };
    ThrowingRequest(WebAPI_Callback* callback, Failure failure)
        : Webapi_base_New(callback), m_failure(failure) {}

    CRequestPara* GetRequestPara() override {
        if (m_failure == InDescription)
            throw std::runtime_error("no address");
        requestPara.method = CRequestPara::UploadMethod;
        return &requestPara;
    }
    qint32 DoRequest() override { throw std::runtime_error("picture unreadable"); }
    void OnResponse(qint32 status) override {
        TDataCallback_tag data;
        data.type = REQ_UPLOAD_PICTURE;
        data.code = status;
        callback->OnCallback(data);
    }

private:
    Failure m_failure;
};

TEST(DispatchedRequestTest, ARunThatThrowsStillDeliversAFailureAndFreesItsKind) {
    for (const auto failure : {ThrowingRequest::InDescription, ThrowingRequest::InExchange}) {
        SCOPED_TRACE(int(failure));
        auto gate = std::make_shared<RequestGate>(1);
        RecordingCallback callback;
        DispatchedRequest<ThrowingRequest> request(gate.get(), 0, &callback, failure);
        ASSERT_TRUE(gate->submit(0, {}));
        ASSERT_EQ(gate->holds(0), 1);

        ThreadPoolManager_New pool(1);
        pool.StartRequest(&request);
        ASSERT_TRUE(callback.waitForResults(1, 10s));
        EXPECT_EQ(callback.last().code, ERR_REQUEST_FAILED);
        ASSERT_TRUE(TestSupport::waitFor([&] { return gate->holds(0) == 0; }));
    }
}

// A request that sends its result through `sendResult` when it ends, as the dispatcher's
// callback does.
class SendingRequest : public Webapi_base_New {
public:
    SendingRequest(WebAPI_Callback* callback, std::function<void()> sendResult)
        : Webapi_base_New(callback), m_sendResult(std::move(sendResult)) {}

    CRequestPara* GetRequestPara() override {
        requestPara.method = CRequestPara::UploadMethod;
        return &requestPara;
    }
    void OnResponse(qint32) override { m_sendResult(); }

private:
    std::function<void()> m_sendResult;
};

TEST(DispatchedRequestTest, ResultsSentWhileARunEndsGoOutAfterItsKindIsFree) {
    auto gate = std::make_shared<RequestGate>(1);
    struct Sent {
        int order;
        int holds;
        std::thread::id thread;
    };
    std::mutex mutex;
    QList<Sent> sent;
    const auto sendResult = [&] {
        for (int order : {1, 2}) {
            DeliveryAfterRun::send([&, order] {
                std::lock_guard guard(mutex);
                sent.append({order, gate->holds(0), std::this_thread::get_id()});
            });
        }
    };
    RecordingCallback callback;
    DispatchedRequest<SendingRequest> request(gate.get(), 0, &callback, sendResult);
    ThreadPoolManager_New pool(1);
    ASSERT_TRUE(gate->submit(0, [&] { pool.StartRequest(&request); }));
    ASSERT_TRUE(TestSupport::waitFor([&] {
        std::lock_guard guard(mutex);
        return sent.size() == 2;
    }));
    std::lock_guard guard(mutex);
    // A window woken by the result finds the kind free of the run and starts the next one on its
    // own thread, instead of queueing it behind the worker that is still ending the run.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(sent[i].order, i + 1);
        EXPECT_EQ(sent[i].holds, 0);
        EXPECT_NE(sent[i].thread, std::this_thread::get_id());
    }

    // Outside a run a send goes out at once.
    bool sentAtOnce = false;
    DeliveryAfterRun::send([&] { sentAtOnce = true; });
    EXPECT_TRUE(sentAtOnce);
}

TEST(RequestGateTest, AHoldHandedOverToAReceiptLastsUntilItsLastCopyIsGone) {
    auto gate = std::make_shared<RequestGate>(1);
    QList<int> started;
    ASSERT_TRUE(gate->submit(0, [&] { started.append(1); }));
    gate->acquire(0);  // a delivery under way
    gate->release(0);  // the run ends
    ASSERT_TRUE(gate->submit(0, [&] { started.append(2); }));

    DeliveryReceipt receipt = gate->handOver(0);
    EXPECT_EQ(gate->holds(0), 1);
    DeliveryReceipt copy = receipt;
    receipt = DeliveryReceipt();
    EXPECT_EQ(started, QList<int>({1}));
    copy = DeliveryReceipt();
    EXPECT_EQ(started, QList<int>({1, 2}));
    gate->release(0);
    EXPECT_EQ(gate->holds(0), 0);
}

TEST(RequestGateTest, RunsQueuedStartsInOrderOnlyWhenEveryHoldIsGone) {
    auto gate = std::make_shared<RequestGate>(2);
    QList<int> started;
    ASSERT_TRUE(gate->submit(0, [&] { started.append(1); }));
    ASSERT_TRUE(gate->submit(0, [&] { started.append(2); }));
    ASSERT_TRUE(gate->submit(0, [&] { started.append(3); }));
    ASSERT_TRUE(gate->submit(1, [&] { started.append(10); }));  // another kind is not held up
    EXPECT_EQ(started, QList<int>({1, 10}));

    // The run ends but its result is still being read: nothing starts yet.
    DeliveryReceipt receipt = gate->receipt(0);
    gate->release(0);
    EXPECT_EQ(started, QList<int>({1, 10}));
    {
        DeliveryReceipt copy = receipt;
        receipt = DeliveryReceipt();
        EXPECT_EQ(started, QList<int>({1, 10}));
    }
    EXPECT_EQ(started, QList<int>({1, 10, 2}));
    gate->release(0);
    EXPECT_EQ(started, QList<int>({1, 10, 2, 3}));
    EXPECT_EQ(gate->queued(0), 0);

    // Closing drops what waits and refuses new starts; a receipt that outlives the gate is
    // harmless.
    ASSERT_TRUE(gate->submit(1, [&] { started.append(11); }));
    receipt = gate->receipt(1);
    gate->close();
    gate->release(1);
    EXPECT_FALSE(gate->submit(1, [&] { started.append(12); }));
    gate.reset();
    receipt = DeliveryReceipt();
    EXPECT_EQ(started, QList<int>({1, 10, 2, 3}));
}

}  // namespace
