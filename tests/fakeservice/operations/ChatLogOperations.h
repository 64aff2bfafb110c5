#pragma once

#include <QByteArray>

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

// Where the demo's chat server hands over each live chat message between two members, so that
// the history and the recent contacts serve it as the real service's log does:
//   "/demo/chat_log"  (POST, JSON: sender, receiver, content, [createDate] in milliseconds since
//                     1970) appends the message to the log; answers the service's envelope with
//                     the new messageId as "data".
// Only the holder of `key`, sent as the header "X-Tovan-Demo-Key", may write: a member's token
// opens nothing here, so no member writes another member's log. Both names must be members.
// Installed only for the demo; an empty key installs nothing.
inline constexpr char kChatRecorderPath[] = "/demo/chat_log";
inline constexpr char kChatRecorderKeyHeader[] = "X-Tovan-Demo-Key";
void installChatRecorder(FakeService& service, FakeState& state, const QByteArray& key);
