#pragma once

#include <QString>
#include <array>

// Shared constants. 8-bit texts are `char` arrays (they turn into QByteArray or const char* where
// needed); UTF-16 texts are QString values built from static data (no allocation; use them after
// main() has started). Nothing writes to them.
namespace Const {

// --- web API: prefix and paths (paths are relative to the prefix) ------------------------------
inline constexpr char kApiPrefix[] = "/vd/";

inline constexpr char kApiUserLogin[] = "user/login";
inline constexpr char kApiUserRegister[] = "user/register";
inline constexpr char kApiUserTokenLogin[] = "user/token_login";
inline constexpr char kApiUserLogout[] = "user/logout";
inline constexpr char kApiMsgGetSub[] = "msg/get_sub";
inline constexpr char kApiMsgUpdate[] = "msg/update";
inline constexpr char kApiMsgSearch[] = "msg/search";
inline constexpr char kApiMsgFastSearch[] = "msg/fast_search";
inline constexpr char kApiMsgGetSearchInitData[] = "msg/get_search_init_data";
inline constexpr char kApiUserGetContactInfo[] = "user/get_contact_info";
inline constexpr char kApiUserGetUserInfo[] = "user/get_user_info";
inline constexpr char kApiUserGetUserData[] = "user/get_user_data";
inline constexpr char kApiUserCheckUsername[] = "user/check_username";
inline constexpr char kApiUserGetUserName[] = "user/get_user_name";
inline constexpr char kApiUserGetPermission[] = "user/get_permission";
inline constexpr char kApiUserSetPermission[] = "user/set_permission";
inline constexpr char kApiUserUpdateUserinfo[] = "user/update_userinfo";
inline constexpr char kApiUserUploadPicture[] = "user/upload_picture";
inline constexpr char kApiUserGetOnlineAuthStatus[] = "user/get_online_auth_status";
inline constexpr char kApiUserGetChatLogs[] = "user/get_chat_logs";
inline constexpr char kApiUserGetLastContact[] = "user/get_last_contact";

// Account recovery paths are UTF-16 texts.
inline const QString kApiUserFindPhoneNum = QStringLiteral("user/find_phone_num");
inline const QString kApiUserGetAuthCode = QStringLiteral("user/get_auth_code");
inline const QString kApiUserFindAccount = QStringLiteral("user/find_account");
inline const QString kApiUserUnlockDevice = QStringLiteral("user/unlock_device");

inline constexpr char kApiMsgUploadV2[] = "msg/upload/v2";
inline constexpr char kApiMsgGetInitData[] = "msg/get_init_data";
inline constexpr char kApiMsgGetNewMsgs[] = "msg/get_new_msgs";
inline constexpr char kApiMsgPutRepeatUploadV2[] = "msg/put_repeat_upload/v2";
inline constexpr char kApiMsgDeleteRepeatUpload[] = "msg/delete_repeat_upload";
inline constexpr char kApiMsgDeleteRepeatAll[] = "msg/delete_repeat_all";
inline constexpr char kApiMsgDeleteMutiRepeat[] = "msg/delete_muti_repeat";
inline constexpr char kApiMsgGetRepeatUploadStatus[] = "msg/get_repeat_upload_status";
inline constexpr char kApiMsgGetSelfInitData[] = "msg/get_self_init_data";
inline constexpr char kApiMsgGetSelfMsgs[] = "msg/get_self_msgs";
inline constexpr char kApiMsgGetSelfNewMsgs[] = "msg/get_self_new_msgs";
inline constexpr char kApiMsgGetSearchSelfInitData[] = "msg/get_search_self_init_data";
inline constexpr char kApiMsgSearchSelf[] = "msg/search_self";
inline constexpr char kApiOtherCheckAppUpdate[] = "other/check_app_update";
inline constexpr char kApiOtherGetTextAdvert[] = "other/get_text_advert";
inline constexpr char kApiOtherGetGifAdvert[] = "other/get_gif_advert";
inline constexpr char kApiOtherGetEnableRegister[] = "other/get_enable_register";
inline constexpr char kApiOtherGetDownloadInfo[] = "other/get_download_info";

// --- log categories (the tag of a log line) ----------------------------------------------------
inline constexpr char kLogUi[] = "LOG_UI";
inline constexpr char kLogData[] = "LOG_DATA";
inline constexpr char kLogDataSearch[] = "LOG_DATA_SEARCH";
inline constexpr char kLogExp[] = "LOG_EXP";
inline constexpr char kLogChatUi[] = "LOG_CHATUI";
inline constexpr char kLogXChatThread[] = "LOG_XCHAT_THREAD";
inline constexpr char kLogAccount[] = "LOG_ACCOUNT";
inline constexpr char kLogUpdate[] = "LOG_UPDATE";
inline constexpr char kLogAdapter[] = "LOG_ADAPTER";
inline constexpr char kLogGloox[] = "LOG_GLOOX";
inline constexpr char kLogUpload[] = "LOG_UPLOAD";
inline constexpr char kLogThreadPool[] = "LOG_THREADPOOL";
inline constexpr char kLogApiRequest[] = "API_REQUEST";

// --- module tags -------------------------------------------------------------------------------
inline constexpr char kTagDrawMsgProxy[] = "DrawMsgProxy";
inline constexpr char kTagMiscUtil[] = "MiscUtil";
inline constexpr char kTagClientMain[] = "ClientMain";
inline constexpr char kTagUploadPic[] = "UploadPic";
inline constexpr char kTagGifAd[] = "GIFAD";
inline constexpr char kTagDownloadFile[] = "downloadFile";
inline constexpr char kTagContactManager[] = "ContactManager";

// --- members of the reply envelope -------------------------------------------------------------
inline const QString kReplyStatus = QStringLiteral("status");
inline const QString kReplyMsg = QStringLiteral("msg");
inline const QString kReplyData = QStringLiteral("data");

// --- keys of the message-feed request bodies ---------------------------------------------------
inline constexpr char kParamToken[] = "token";
inline constexpr char kParamOffset[] = "offset";
inline constexpr char kParamLimit[] = "limit";
inline constexpr char kParamMaxMsgId[] = "maxMsgId";
inline constexpr char kParamStartMaxMsgId[] = "startMaxMsgId";
inline constexpr char kParamMinMsgId[] = "minMsgId";
inline constexpr char kParamUserId[] = "userid";
inline constexpr char kParamType[] = "type";
inline constexpr char kParamWay[] = "way";
inline constexpr char kParamKeyNumber[] = "keynumber";
inline constexpr char kParamKey[] = "key";
inline constexpr char kParamStartId[] = "startid";

// --- telephone shift labels --------------------------------------------------------------------
// "(全天)" for shift 1 and any other, "(白班)" for shift 2, "(晚班)" for shift 3.
inline const QString kShiftAllDay = QStringLiteral(u"(\u5168\u5929)");
inline const QString kShiftDay = QStringLiteral(u"(\u767D\u73ED)");
inline const QString kShiftNight = QStringLiteral(u"(\u665A\u73ED)");

// --- certification picture kinds (kind k, 1 to 10, is entry k - 1) ----------------------------
inline const std::array<QString, 10> kPictureKinds = {
    QStringLiteral("idnumfront"),
    QStringLiteral("idnumrever"),
    QStringLiteral("license"),
    QStringLiteral("promise"),
    QStringLiteral("bossidnumfront"),
    QStringLiteral("bossidnumrever"),
    QStringLiteral("agree"),
    QStringLiteral("driveridnumfront"),
    QStringLiteral("driveridnumrever"),
    QStringLiteral("personalpromise"),
};

// The name of picture kind 1 to 10; the empty text for any other kind.
inline QString pictureKindName(int kind) {
    return kind >= 1 && kind <= int(kPictureKinds.size()) ? kPictureKinds[kind - 1] : QString();
}

// --- punctuation sets ----------------------------------------------------------------------------
// Characters a search text may not hold: 31 ASCII marks, then 20 full-width and typographic ones
// (the ellipsis and the em dash appear twice). Neither comma nor any blank is in it.
inline const QString kForbiddenPunctuation = QStringLiteral(
    u"~!@#$%^&*()_+`-={}|[]\\:\";'<>?./"
    u"\uFF01\uFFE5\u2026\u2026\uFF08\uFF09\u00B7\u2014\u2014\u3010"
    u"\u3011\u3001\uFF1B\u2018\uFF1A\u201C\u300A\u300B\uFF1F\u3002");

// Characters a user name may not hold at registration: the set above with the ASCII comma right
// after the question mark and without the final ideographic full stop.
inline const QString kRegistrationPunctuation = QStringLiteral(
    u"~!@#$%^&*()_+`-={}|[]\\:\";'<>?,./"
    u"\uFF01\uFFE5\u2026\u2026\uFF08\uFF09\u00B7\u2014\u2014\u3010"
    u"\u3011\u3001\uFF1B\u2018\uFF1A\u201C\u300A\u300B\uFF1F");

}  // namespace Const
