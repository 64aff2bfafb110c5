/*
 * Registers every group of fake operations on one FakeService, calling each group's installer with
 * the same service and the same FakeState object, so all the groups work against one shared state.
 * installAllOperations is the only entry point and takes no action of its own beyond these calls.
 */
#include "tests/fakeservice/FakeOperations.h"

#include "tests/fakeservice/operations/AccountOperations.h"
#include "tests/fakeservice/operations/ChatLogOperations.h"
#include "tests/fakeservice/operations/FeedOperations.h"
#include "tests/fakeservice/operations/MsgOperations.h"
#include "tests/fakeservice/operations/OtherOperations.h"
#include "tests/fakeservice/operations/PictureOperations.h"
#include "tests/fakeservice/operations/ProfileOperations.h"
#include "tests/fakeservice/operations/RepeatOperations.h"
#include "tests/fakeservice/operations/SampleOperations.h"
#include "tests/fakeservice/operations/UserOperations.h"

// The installers run in the order written, sample operations first and feed operations last.
void installAllOperations(FakeService& service, FakeState& state) {
    installSampleOperations(service, state);
    installAccountOperations(service, state);
    installProfileOperations(service, state);
    installUserOperations(service, state);
    installMsgOperations(service, state);
    installRepeatOperations(service, state);
    installChatLogOperations(service, state);
    installOtherOperations(service, state);
    installPictureOperations(service, state);
    installFeedOperations(service, state);
}
