#include "webapi/RequestGate.h"

#include "tests/support/TestSupport.h"
#include "tests/webapi/RecordingCallback.h"
#include "webapi/DeliveryReceipt.h"
#include "webapi/DispatchedRequest.h"
#include "webapi/ThreadPoolManager_New.h"

#include <QList>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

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
