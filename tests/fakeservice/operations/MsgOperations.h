#pragma once

class FakeService;
class FakeState;

// The publishing operations: "/vd/msg/upload/v2" and "/vd/msg/update".
//
// upload/v2: a JSON body {"token","userid","type","content"} (numbers may come as text). No
// token 201, unknown token 203, a userid that is not the token's member 205, a kind other than
// 1-4 or 10 or an empty content 204, a member without publishing rights 301; otherwise the
// message is stored (status 0) and "data" is its new id.
// update: form fields token, id, action (1 dealt: status becomes 1; 2 deleted: the message is
// removed; 3 new kind: the type becomes newType) and optionally type and newType. Token checks as
// above, an unknown id 206, someone else's message 303 (a member of role 3 may change any),
// another action or an invalid new kind 204.
void installMsgOperations(FakeService& service, FakeState& state);
