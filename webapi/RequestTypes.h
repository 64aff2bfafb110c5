#pragma once

#include <QtGlobal>

// Request type codes: the `type` of every result record, one per operation.
inline constexpr qint32 REQ_GET_DATA = 18;
inline constexpr qint32 REQ_REGISTER = 19;
inline constexpr qint32 REQ_LOGIN = 20;
inline constexpr qint32 REQ_TOKEN_LOGIN = 21;
inline constexpr qint32 REQ_GET_NEW_DATA = 22;
inline constexpr qint32 REQ_POST_DATA = 23;
inline constexpr qint32 REQ_UPDATE_DATA = 24;
inline constexpr qint32 REQ_SEARCH_DATA = 32;
inline constexpr qint32 REQ_CHECK_USER = 33;
inline constexpr qint32 REQ_GET_CONTACT = 34;
inline constexpr qint32 REQ_GET_USER_INFO = 35;
inline constexpr qint32 REQ_REPEAT_POST = 37;
inline constexpr qint32 REQ_DEL_REPEAT_POST = 38;
inline constexpr qint32 REQ_GET_REPEAT_POST = 39;
inline constexpr qint32 REQ_GET_USER_NAME = 48;
inline constexpr qint32 REQ_CHECK_VERSION = 52;
inline constexpr qint32 REQ_UPDATE_VERSION = 53;
inline constexpr qint32 REQ_LOGOUT = 54;
inline constexpr qint32 REQ_GET_TEXT_ADVERT = 55;
inline constexpr qint32 REQ_GET_GIF_ADVERT = 56;
inline constexpr qint32 REQ_CHANGE_SELF = 64;
inline constexpr qint32 REQ_GET_USER_DATA = 65;
inline constexpr qint32 REQ_GET_REGISTER_OPEN = 66;
inline constexpr qint32 REQ_UPDATE_USERINFO = 67;
inline constexpr qint32 REQ_UPLOAD_PICTURE = 68;
inline constexpr qint32 REQ_GET_AUTH_STATUS = 69;
inline constexpr qint32 REQ_DOWNLOAD_FILE = 70;
inline constexpr qint32 REQ_GET_CHAT_LOGS = 71;
inline constexpr qint32 REQ_GET_LAST_CONTACT = 72;
inline constexpr qint32 REQ_DEL_REPEAT_ALL = 73;
inline constexpr qint32 REQ_DEL_MULTI_REPEAT = 80;
inline constexpr qint32 REQ_GET_PERMISSION = 81;
inline constexpr qint32 REQ_SET_PERMISSION = 82;
inline constexpr qint32 REQ_FIND_ACCOUNT = 84;
// The member's newest own messages, read when a publish got no answer.
inline constexpr qint32 REQ_GET_SELF_MSGS = 90;

// Sub-operations of account recovery. Every recovery result has type REQ_FIND_ACCOUNT; the
// sub-operation travels in the record's `value`.
inline constexpr qint32 REQ_FIND_PHONE_NUM = 83;
inline constexpr qint32 REQ_GET_AUTH_CODE = 85;
inline constexpr qint32 REQ_UNLOCK_DEVICE = 86;

// Statuses the client produces itself (the service's own are 101-999, 0 is success).
inline constexpr qint32 ERR_NO_REPLY = 8001;        // empty reply, or no status code
inline constexpr qint32 ERR_CLIENT_REQUEST = 8002;  // status code 403 or 404
inline constexpr qint32 ERR_SERVER = 8003;          // status code 501
inline constexpr qint32 ERR_REQUEST_FAILED = 8004;  // the exchange raised an exception
inline constexpr qint32 ERR_OTHER_STATUS = 8005;    // any other status code than 200
inline constexpr qint32 ERR_PARSE_REPLY = 8006;     // a status-200 reply that did not parse
