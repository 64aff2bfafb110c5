/*
 * Thin wrappers that route program messages to a window through MessageRouter or to a thread's
 * queue through ThreadMessageQueue, plus the mapping from numeric push types to messages. A typed
 * push other than a new message carries its body through the push queue in GlobalValUtil: the body
 * is queued first and the message posted after, and the body is withdrawn again when the post
 * fails. messageName turns a message number back into its constant's spelling.
 */
#include "core/Messages.h"

#include "core/GlobalValUtil.h"
#include "platform/MessageRouter.h"
#include "platform/ThreadMessageQueue.h"

#include <utility>

namespace Messages {

bool postWindow(quintptr window, uint message, quintptr wParam, qintptr lParam,
                const QVariant& payload) {
    return MessageRouter::instance().post(window, message, wParam, lParam, payload);
}

bool sendWindow(quintptr window, uint message, quintptr wParam, qintptr lParam,
                const QVariant& payload) {
    return MessageRouter::instance().send(window, message, wParam, lParam, payload);
}

bool postThread(quint32 threadId, uint message, quintptr wParam, qintptr lParam,
                const QVariant& payload) {
    return ThreadMessageQueue::postTo(threadId, message, wParam, lParam, payload);
}

// The message thread id is read with load() at each call, so the id current at posting time is
// used.
bool postToMessageThread(const GlobalValUtil& state, uint message, quintptr wParam,
                         qintptr lParam) {
    return postThread(state.mMsgThreadId.load(), message, wParam, lParam);
}

// Push types 1 to 4 map to their messages; any other type yields 0, which routeTypedPush treats as
// unknown and refuses.
uint typedPushMessage(int pushType) {
    switch (pushType) {
        case 1:
            return MSG_PUSH_NEW_MSG;
        case 2:
            return MSG_PUSH_UPDATE_DEAL;
        case 3:
            return MSG_PUSH_UPDATE_DELETE;
        case 4:
            return MSG_PUSH_UPDATE_TYPE;
        default:
            return 0;
    }
}

bool routeTypedPush(GlobalValUtil& state, int pushType, const QByteArray& utf8Body) {
    const uint message = typedPushMessage(pushType);
    if (message == 0)
        return false;
    // A new-message push carries no body: only the message is posted and nothing is queued.
    if (message == MSG_PUSH_NEW_MSG)
        return postToMessageThread(state, message);

    const QString body = QString::fromUtf8(utf8Body);
    // Pushed before the post, so the body is already queued whenever the receiving thread acts on
    // the message.
    state.mPushQueue.Push(body);
    if (postToMessageThread(state, message))
        return true;
    // Nobody will take this body: don't leave it to be mistaken for a later push's.
    state.mPushQueue.Withdraw(body);
    return false;
}

const char* messageName(uint message) {
// TOVAN_NAMED pairs each constant's value with its own spelling through the # operator; it is
// undefined right after the table so the name stays local.
#define TOVAN_NAMED(name) \
    { name, #name }
    static constexpr std::pair<uint, const char*> kNames[] = {
        TOVAN_NAMED(MSG_XCHAT_CONNECTED),
        TOVAN_NAMED(MSG_XCHAT_RESERVED_1),
        TOVAN_NAMED(MSG_XCHAT_RESERVED_2),
        TOVAN_NAMED(MSG_XCHAT_DISCONNECTED),
        TOVAN_NAMED(MSG_XCHAT_BUDDY_ADDED),
        TOVAN_NAMED(MSG_XCHAT_SEND_STATE),
        TOVAN_NAMED(MSG_XCHAT_SEND_KEPT),
        TOVAN_NAMED(MSG_PUSH_NEW_MSG),
        TOVAN_NAMED(MSG_XCHAT_CHAT_MESSAGE),
        TOVAN_NAMED(MSG_XCHAT_ROSTER),
        TOVAN_NAMED(MSG_XCHAT_PRESENCE_CHANGED),
        TOVAN_NAMED(MSG_PUSH_RETRIEVE_INIT_DATA),
        TOVAN_NAMED(MSG_START_LOGIN),
        TOVAN_NAMED(MSG_NEW_VERSION_FIRST_RUN),
        TOVAN_NAMED(MSG_UPDATE_AVAILABLE),
        TOVAN_NAMED(MSG_UPDATE_FAILED),
        TOVAN_NAMED(MSG_LIST_DATA_CHANGED),
        TOVAN_NAMED(MSG_SEARCH_DATA_CHANGED),
        TOVAN_NAMED(MSG_LIST_TOP_ROW_CHANGED),
        TOVAN_NAMED(MSG_SEARCH_TOP_ROW_CHANGED),
        TOVAN_NAMED(MSG_UPDATE_DOWNLOADED),
        TOVAN_NAMED(MSG_GIF_ADVERT_RESULT),
        TOVAN_NAMED(MSG_CHANGE_SELF_RESULT),
        TOVAN_NAMED(MSG_LOGIN_RESULT),
        TOVAN_NAMED(MSG_TOKEN_LOGIN_RESULT),
        TOVAN_NAMED(MSG_REGISTER_RESULT),
        TOVAN_NAMED(MSG_CHECK_USER_RESULT),
        TOVAN_NAMED(MSG_GET_USER_NAME_RESULT),
        TOVAN_NAMED(MSG_GET_USER_INFO_RESULT),
        TOVAN_NAMED(MSG_GET_CONTACT_RESULT),
        TOVAN_NAMED(MSG_POST_DATA_RESULT),
        TOVAN_NAMED(MSG_POST_DATA_RESERVED),
        TOVAN_NAMED(MSG_GET_REPEAT_POST_RESULT),
        TOVAN_NAMED(MSG_DEL_REPEAT_POST_RESULT),
        TOVAN_NAMED(MSG_UPDATE_DATA_RESULT),
        TOVAN_NAMED(MSG_PUSH_UPDATE_DEAL),
        TOVAN_NAMED(MSG_PUSH_UPDATE_DELETE),
        TOVAN_NAMED(MSG_GET_USER_DATA_RESULT),
        TOVAN_NAMED(MSG_PUSH_NOTIFY),
        TOVAN_NAMED(MSG_REGISTER_OPEN_RESULT),
        TOVAN_NAMED(MSG_UPLOAD_PICTURE_RESULT),
        TOVAN_NAMED(MSG_AUTH_STATUS_RESULT),
        TOVAN_NAMED(MSG_DOWNLOAD_FILE_RESULT),
        TOVAN_NAMED(MSG_GET_CHAT_LOGS_RESULT),
        TOVAN_NAMED(MSG_CHAT_LOGS_NEXT_PAGE),
        TOVAN_NAMED(MSG_GET_LAST_CONTACT_RESULT),
        TOVAN_NAMED(MSG_TEXT_ADVERT_RESULT),
        TOVAN_NAMED(MSG_GET_PERMISSION_RESULT),
        TOVAN_NAMED(MSG_SET_PERMISSION_RESULT),
        TOVAN_NAMED(MSG_FIND_ACCOUNT_RESULT),
        TOVAN_NAMED(MSG_PUSH_UPDATE_TYPE),
        TOVAN_NAMED(MSG_UPDATE_USERINFO_RESULT),
        TOVAN_NAMED(MSG_SELF_MSGS_RESULT),
        TOVAN_NAMED(MSG_LOGIN_REFUSED),
        TOVAN_NAMED(MSG_REPEAT_POST_RESULT),
    };
#undef TOVAN_NAMED
    // Linear search in table order; if two constants shared a value the earlier name would be
    // returned. An unlisted number gives nullptr, which a caller must check before using it as a
    // string.
    for (const auto& [number, name] : kNames) {
        if (number == message)
            return name;
    }
    return nullptr;
}

}  // namespace Messages
