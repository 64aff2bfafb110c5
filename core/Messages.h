#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QtGlobal>

class GlobalValUtil;

// Window and thread message numbers: absolute values, not offsets from a user base.
//
// Delivery: window messages go through MessageRouter (post, or send for the chat thread's events,
// which is queued as well), thread messages through ThreadMessageQueue::postTo. Every message
// carries two integers; where a pointer would be lent, the payload carries a value copy instead:
//   MSG_XCHAT_BUDDY_ADDED   payload QString   the contact's user name
//   MSG_XCHAT_CHAT_MESSAGE  payload TransMsg  sender and body of the chat message
//   MSG_PUSH_NOTIFY         payload QString   the notice text
// Results of web requests carry at most a status and one integer; the rest stays in the request
// object of that kind until the next request of the kind starts.

// Chat events and pushes (chat thread -> main window, or -> the feed's message thread).
// MSG_XCHAT_CONNECTED: wParam 0 for the first connection of a member's chat session, 1 for one
// that the chat thread made again after the connection had ended (what changed in the gap was
// not pushed). MSG_XCHAT_DISCONNECTED: wParam a ChatEnd, how the connection ended.
inline constexpr uint MSG_XCHAT_CONNECTED = 10001;
inline constexpr uint MSG_XCHAT_RESERVED_1 = 10002;  // mapped, never sent
inline constexpr uint MSG_XCHAT_RESERVED_2 = 10003;  // mapped, never sent
inline constexpr uint MSG_XCHAT_DISCONNECTED = 10004;
inline constexpr uint MSG_XCHAT_BUDDY_ADDED = 10008;
// What became of a chat message the member sent: wParam a ChatSendState, lParam a
// ChatSendFailure (when it failed), payload QString the message's id.
inline constexpr uint MSG_XCHAT_SEND_STATE = 10009;
// A chat message a run before left waiting is taken up again (after the member's login): payload
// QStringList {id, receiver's user name, text}. Its outcome follows as MSG_XCHAT_SEND_STATE.
// A number left free in the range.
inline constexpr uint MSG_XCHAT_SEND_KEPT = 10018;
inline constexpr uint MSG_PUSH_NEW_MSG = 10022;  // thread message, push type 1
inline constexpr uint MSG_XCHAT_CHAT_MESSAGE = 10023;
inline constexpr uint MSG_XCHAT_ROSTER = 10024;
inline constexpr uint MSG_XCHAT_PRESENCE_CHANGED = 10025;
// Thread message to the feed's message thread, relayed from there to the main window.
inline constexpr uint MSG_PUSH_RETRIEVE_INIT_DATA = 10026;

// Start-up and self-update.
inline constexpr uint MSG_START_LOGIN = 10027;
inline constexpr uint MSG_NEW_VERSION_FIRST_RUN = 10028;
inline constexpr uint MSG_UPDATE_AVAILABLE = 10029;
inline constexpr uint MSG_UPDATE_FAILED = 10030;

// Message feed and grids. 10031 lParam: 0 page replaced, 2 new rows on top (1 reserved),
// 3 the service stopped answering, or answers again (the feed or the dispatcher noted it).
// 10032 lParam: 1 first answer of a search (then 0), 0 reload, 2 new rows matched,
// 3 a page of the current search failed (wParam its status), 4 the search is answered again after
// such a failure.
inline constexpr uint MSG_LIST_DATA_CHANGED = 10031;
inline constexpr uint MSG_SEARCH_DATA_CHANGED = 10032;
// Thread messages: wParam = mCurType - 1, lParam = the grid's top row.
inline constexpr uint MSG_LIST_TOP_ROW_CHANGED = 10033;
inline constexpr uint MSG_SEARCH_TOP_ROW_CHANGED = 10034;

inline constexpr uint MSG_UPDATE_DOWNLOADED = 10035;
inline constexpr uint MSG_GIF_ADVERT_RESULT = 10036;
inline constexpr uint MSG_CHANGE_SELF_RESULT = 10037;

// Results of web requests (request dispatcher -> the window registered for the kind).
inline constexpr uint MSG_LOGIN_RESULT = 10038;        // lParam status
inline constexpr uint MSG_TOKEN_LOGIN_RESULT = 10039;  // lParam status
inline constexpr uint MSG_REGISTER_RESULT = 10041;     // lParam status
inline constexpr uint MSG_CHECK_USER_RESULT = 10042;   // lParam: 0 name free, other taken
inline constexpr uint MSG_GET_USER_NAME_RESULT = 10043;
inline constexpr uint MSG_GET_USER_INFO_RESULT = 10044;
inline constexpr uint MSG_GET_CONTACT_RESULT = 10045;
inline constexpr uint MSG_POST_DATA_RESULT = 10046;    // wParam status (a failure after its box)
inline constexpr uint MSG_POST_DATA_RESERVED = 10047;  // mapped, never sent
inline constexpr uint MSG_GET_REPEAT_POST_RESULT = 10048;
inline constexpr uint MSG_DEL_REPEAT_POST_RESULT = 10049;  // wParam status
inline constexpr uint MSG_UPDATE_DATA_RESULT = 10050;
// Thread messages, push types 2, 3 and 4; the body is in the push holder before they are posted.
inline constexpr uint MSG_PUSH_UPDATE_DEAL = 10051;
inline constexpr uint MSG_PUSH_UPDATE_DELETE = 10052;
inline constexpr uint MSG_GET_USER_DATA_RESULT = 10054;  // wParam status (query kind 1)
inline constexpr uint MSG_PUSH_NOTIFY = 10055;
inline constexpr uint MSG_REGISTER_OPEN_RESULT = 10056;   // wParam registration-open flag
inline constexpr uint MSG_UPLOAD_PICTURE_RESULT = 10057;  // wParam the reply's "data"
inline constexpr uint MSG_AUTH_STATUS_RESULT = 10058;
inline constexpr uint MSG_DOWNLOAD_FILE_RESULT = 10059;
inline constexpr uint MSG_GET_CHAT_LOGS_RESULT = 10060;  // wParam mode: 1 chat, 2 history
inline constexpr uint MSG_CHAT_LOGS_NEXT_PAGE = 10061;   // mapped, never sent
inline constexpr uint MSG_GET_LAST_CONTACT_RESULT = 10062;
inline constexpr uint MSG_TEXT_ADVERT_RESULT = 10063;
inline constexpr uint MSG_GET_PERMISSION_RESULT = 10064;  // wParam status, lParam mask
inline constexpr uint MSG_SET_PERMISSION_RESULT = 10065;  // wParam status
inline constexpr uint MSG_FIND_ACCOUNT_RESULT = 10066;    // wParam status, lParam 84/85/86
inline constexpr uint MSG_PUSH_UPDATE_TYPE = 10067;
// The outcome of a profile completion reaches its dialog, so a refused one is not taken as done.
// It takes a number left free in the range.
inline constexpr uint MSG_UPDATE_USERINFO_RESULT = 10005;  // wParam status
// The member's newest own messages reach the publish dialog that asked for them, to tell whether
// a publish without an answer went through. Also a number left free in the range.
inline constexpr uint MSG_SELF_MSGS_RESULT = 10006;  // wParam status
// The service no longer accepts the member's login (feed or dispatcher -> main window), sent once
// per login: wParam the refusing status (201, 202 or 203). Also a number left free in the range.
inline constexpr uint MSG_LOGIN_REFUSED = 10007;
// The end of a repeat schedule's request reaches the publishing side, which tells a failed or
// unanswered schedule apart from the message itself. Also a number left free in the range.
inline constexpr uint MSG_REPEAT_POST_RESULT = 10010;  // wParam status

inline constexpr uint MSG_FIRST = 10001;
inline constexpr uint MSG_LAST = 10067;

// How a chat connection ended (MSG_XCHAT_DISCONNECTED's wParam).
enum class ChatEnd : int {
    Lost = 0,      // closed, broken or never made: the server or the network went away
    Refused = 1,   // the server turned the login down (wrong password, no such account)
    Replaced = 2,  // another login with the same address (the member's client elsewhere) took over
};

// What became of a chat message the member sent (MSG_XCHAT_SEND_STATE's wParam).
enum class ChatSendState : int {
    Delivered = 0,  // the chat server took it
    Waiting = 1,    // kept, not yet taken: it goes out again once the connection is back
    Failed = 2,     // given up: not sent
};

// Why a chat message was given up (MSG_XCHAT_SEND_STATE's lParam).
enum class ChatSendFailure : int {
    None = 0,
    TooMany = 1,       // too many messages were already waiting
    TooOld = 2,        // no connection took it for too long
    SessionEnded = 3,  // the member logged out, or another member logged in
    BadAddress = 4,    // the receiver's name is not a valid address
    Unavailable = 5,   // the server sent it back: the receiver is not online and nothing keeps it
    Bounced = 6,       // the server sent it back for another reason
};

// The chat thread's last received chat message, carried by value in MSG_XCHAT_CHAT_MESSAGE.
struct TransMsg {
    QString user;  // the sender's user name
    QString body;  // the message text

    bool operator==(const TransMsg&) const = default;
};
Q_DECLARE_METATYPE(TransMsg)

// Thin delivery helpers over the platform's router and thread queues. None of them blocks; each
// returns false when the receiver is gone or unknown (the message is then dropped).
namespace Messages {

// Post a message to a window (any thread).
bool postWindow(quintptr window, uint message, quintptr wParam = 0, qintptr lParam = 0,
                const QVariant& payload = {});
// The chat thread's synchronous events: queued to the window like a post, with the payload as a
// value copy, so the sending thread never waits for the UI thread.
bool sendWindow(quintptr window, uint message, quintptr wParam = 0, qintptr lParam = 0,
                const QVariant& payload = {});
// Post a message to a thread's message queue (by queue id).
bool postThread(quint32 threadId, uint message, quintptr wParam = 0, qintptr lParam = 0,
                const QVariant& payload = {});
// Post to the feed's message thread, whose id is read from the global state at this moment.
bool postToMessageThread(const GlobalValUtil& state, uint message, quintptr wParam = 0,
                         qintptr lParam = 0);

// The thread message for a headline push type: 1 -> MSG_PUSH_NEW_MSG, 2 -> MSG_PUSH_UPDATE_DEAL,
// 3 -> MSG_PUSH_UPDATE_DELETE, 4 -> MSG_PUSH_UPDATE_TYPE; 0 for any other type.
uint typedPushMessage(int pushType);
// Routes a headline push: types 2 to 4 put the body (UTF-8) into the push holder first; then the
// message is posted to the feed's message thread. A body whose message could not be posted is
// taken back out of the holder. Returns true when a message was posted.
bool routeTypedPush(GlobalValUtil& state, int pushType, const QByteArray& utf8Body);

// The name of a message number ("MSG_LOGIN_RESULT"), or nullptr for a number not in use.
const char* messageName(uint message);

}  // namespace Messages
