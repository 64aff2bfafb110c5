#pragma once

class FakeService;
class FakeState;

// The chat history kept in FakeState:
//   "/vd/user/get_chat_logs"     (form: token, sender, receiver, [maxMsgId], limit) one page of the
//                                conversation between sender and receiver, newest first; with
//                                maxMsgId only messages older than that id. The page goes out as
//                                a JSON text inside the string "data", as the real service does.
//   "/vd/user/get_last_contact"  (form: token, sender) the names of sender's chat partners, the
//                                most recent first, likewise as a JSON text in "data".
// The token must belong to the member named as sender.
void installChatLogOperations(FakeService& service, FakeState& state);
