/*
 * Resets a contact record to the state a freshly made one has.
 */
#include "chat/MxUserData.h"

void MxUserData::Init() {
    name.clear();
    statusChanged = false;
    status = Offline;
    orderMsgs.clear();
}
