#include "FakeOperations.h"

#include "operations/AccountOperations.h"
#include "operations/ChatLogOperations.h"
#include "operations/FeedOperations.h"
#include "operations/MsgOperations.h"
#include "operations/OtherOperations.h"
#include "operations/PictureOperations.h"
#include "operations/ProfileOperations.h"
#include "operations/RepeatOperations.h"
#include "operations/SampleOperations.h"
#include "operations/UserOperations.h"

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
