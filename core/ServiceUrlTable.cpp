#include "core/ServiceUrlTable.h"

#include "core/Constants.h"

ServiceUrlTable::ServiceUrlTable() = default;

ServiceUrlTable::~ServiceUrlTable() = default;

void ServiceUrlTable::setClientSettings(const ClientSettings& settings) {
    m_settings = settings;
}

void ServiceUrlTable::InitServerUrls() {
    serverHost = m_settings.host;
    const QByteArray authority = m_settings.httpsAuthority().toUtf8();
    urls[0] = "https://" + authority + Const::kApiPrefix;
    urls[1] = "https://" + authority;
    xmppDomain = serverHost;
    BuildUrlTable();
}

void ServiceUrlTable::BuildUrlTable() {
    const QByteArray& base = urls[0];
    static const char* const absolutePaths[] = {
        Const::kApiUserCheckUsername,         // 2
        Const::kApiUserGetContactInfo,        // 3
        Const::kApiUserGetUserInfo,           // 4
        Const::kApiUserGetUserData,           // 5
        Const::kApiUserGetUserName,           // 6
        Const::kApiUserGetPermission,         // 7
        Const::kApiUserSetPermission,         // 8
        Const::kApiUserLogin,                 // 9
        Const::kApiUserRegister,              // 10
        Const::kApiUserTokenLogin,            // 11
        Const::kApiUserLogout,                // 12
        Const::kApiMsgUploadV2,               // 13
        Const::kApiMsgUpdate,                 // 14
        Const::kApiMsgPutRepeatUploadV2,      // 15
        Const::kApiMsgGetRepeatUploadStatus,  // 16
        Const::kApiMsgDeleteRepeatUpload,     // 17
        Const::kApiMsgDeleteRepeatAll,        // 18
        Const::kApiMsgDeleteMutiRepeat,       // 19
        Const::kApiOtherCheckAppUpdate,       // 20
        Const::kApiOtherGetTextAdvert,        // 21
        Const::kApiOtherGetGifAdvert,         // 22
    };
    int index = 2;
    for (const char* path : absolutePaths)
        urls[index++] = base + path;

    static const char* const laterPaths[] = {
        Const::kApiOtherGetEnableRegister,   // 30
        Const::kApiUserUpdateUserinfo,       // 31
        Const::kApiUserUploadPicture,        // 32
        Const::kApiUserGetOnlineAuthStatus,  // 33
        Const::kApiOtherGetDownloadInfo,     // 34
        Const::kApiUserGetChatLogs,          // 35
        Const::kApiUserGetLastContact,       // 36
    };
    index = 30;
    for (const char* path : laterPaths)
        urls[index++] = base + path;

    const QString wideBase = QString::fromUtf8(base);
    wideUrls[0] = wideBase + Const::kApiUserFindPhoneNum;  // 37
    wideUrls[1] = wideBase + Const::kApiUserFindAccount;   // 38
    wideUrls[2] = wideBase + Const::kApiUserGetAuthCode;   // 39
    wideUrls[3] = wideBase + Const::kApiUserUnlockDevice;  // 40

    static const char* const relativePaths[] = {
        Const::kApiMsgGetSub,          // 23
        Const::kApiMsgGetSelfMsgs,     // 24
        Const::kApiMsgSearch,          // 25
        Const::kApiMsgFastSearch,      // 26
        Const::kApiMsgSearchSelf,      // 27
        Const::kApiMsgGetNewMsgs,      // 28
        Const::kApiMsgGetSelfNewMsgs,  // 29
    };
    index = 23;
    for (const char* path : relativePaths)
        urls[index++] = QByteArray(Const::kApiPrefix) + path;
}

QString ServiceUrlTable::url(int index) const {
    if (index >= 0 && index < NarrowUrlCount)
        return QString::fromLatin1(urls[index]);
    if (index >= NarrowUrlCount && index < UrlCount)
        return wideUrls[index - NarrowUrlCount];
    return {};
}
