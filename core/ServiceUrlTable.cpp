/*
 * Builds the address table from the stored client settings. InitServerUrls reads the host and
 * HTTPS authority, sets the API base and host root, then calls BuildUrlTable, which joins every
 * path constant to its prefix. url() and requestUrl() read entries back by slot, choosing the
 * narrow byte array or the wide text array by index range. setClientSettings has to come first, as
 * InitServerUrls reads only the stored settings.
 */
#include "core/ServiceUrlTable.h"

#include "core/Constants.h"

namespace {

// Pairs a slot with the path constant that BuildUrlTable joins onto its prefix.
struct SlotPath {
    ServiceUrl slot;
    const char* path;
};

// Absolute API addresses: the API base followed by the path.
constexpr SlotPath AbsolutePaths[] = {
    {ServiceUrl::CheckUsername, Const::kApiUserCheckUsername},
    {ServiceUrl::GetContactInfo, Const::kApiUserGetContactInfo},
    {ServiceUrl::GetUserInfo, Const::kApiUserGetUserInfo},
    {ServiceUrl::GetUserData, Const::kApiUserGetUserData},
    {ServiceUrl::GetUserName, Const::kApiUserGetUserName},
    {ServiceUrl::GetPermission, Const::kApiUserGetPermission},
    {ServiceUrl::SetPermission, Const::kApiUserSetPermission},
    {ServiceUrl::Login, Const::kApiUserLogin},
    {ServiceUrl::Register, Const::kApiUserRegister},
    {ServiceUrl::TokenLogin, Const::kApiUserTokenLogin},
    {ServiceUrl::Logout, Const::kApiUserLogout},
    {ServiceUrl::MsgUpload, Const::kApiMsgUploadV2},
    {ServiceUrl::MsgUpdate, Const::kApiMsgUpdate},
    {ServiceUrl::PutRepeatUpload, Const::kApiMsgPutRepeatUploadV2},
    {ServiceUrl::GetRepeatUploadStatus, Const::kApiMsgGetRepeatUploadStatus},
    {ServiceUrl::DeleteRepeatUpload, Const::kApiMsgDeleteRepeatUpload},
    {ServiceUrl::DeleteRepeatAll, Const::kApiMsgDeleteRepeatAll},
    {ServiceUrl::DeleteMultiRepeat, Const::kApiMsgDeleteMutiRepeat},
    {ServiceUrl::CheckAppUpdate, Const::kApiOtherCheckAppUpdate},
    {ServiceUrl::GetTextAdvert, Const::kApiOtherGetTextAdvert},
    {ServiceUrl::GetGifAdvert, Const::kApiOtherGetGifAdvert},
    {ServiceUrl::GetEnableRegister, Const::kApiOtherGetEnableRegister},
    {ServiceUrl::UpdateUserinfo, Const::kApiUserUpdateUserinfo},
    {ServiceUrl::UploadPicture, Const::kApiUserUploadPicture},
    {ServiceUrl::GetOnlineAuthStatus, Const::kApiUserGetOnlineAuthStatus},
    {ServiceUrl::GetDownloadInfo, Const::kApiOtherGetDownloadInfo},
    {ServiceUrl::GetChatLogs, Const::kApiUserGetChatLogs},
    {ServiceUrl::GetLastContact, Const::kApiUserGetLastContact},
};

// Message-list paths, relative to the host: the feed puts its own host root in front.
constexpr SlotPath RelativePaths[] = {
    {ServiceUrl::MsgGetSub, Const::kApiMsgGetSub},
    {ServiceUrl::MsgGetSelfMsgs, Const::kApiMsgGetSelfMsgs},
    {ServiceUrl::MsgSearch, Const::kApiMsgSearch},
    {ServiceUrl::MsgFastSearch, Const::kApiMsgFastSearch},
    {ServiceUrl::MsgSearchSelf, Const::kApiMsgSearchSelf},
    {ServiceUrl::MsgGetNewMsgs, Const::kApiMsgGetNewMsgs},
    {ServiceUrl::MsgGetSelfNewMsgs, Const::kApiMsgGetSelfNewMsgs},
};

}  // namespace

ServiceUrlTable::ServiceUrlTable() = default;

ServiceUrlTable::~ServiceUrlTable() = default;

void ServiceUrlTable::setClientSettings(const ClientSettings& settings) {
    m_settings = settings;
}

void ServiceUrlTable::InitServerUrls() {
    serverHost = m_settings.host;
    const QByteArray authority = m_settings.httpsAuthority().toUtf8();
    narrowUrl(ServiceUrl::ApiBase) = "https://" + authority + Const::kApiPrefix;
    narrowUrl(ServiceUrl::HostRoot) = "https://" + authority;
    xmppDomain = serverHost;
    BuildUrlTable();
}

void ServiceUrlTable::BuildUrlTable() {
    // Every absolute entry is ApiBase plus its path, so ApiBase must already be set; the one copy
    // serves all of them.
    const QByteArray base = narrowUrl(ServiceUrl::ApiBase);
    for (const SlotPath& entry : AbsolutePaths)
        narrowUrl(entry.slot) = base + entry.path;
    for (const SlotPath& entry : RelativePaths)
        narrowUrl(entry.slot) = QByteArray(Const::kApiPrefix) + entry.path;

    const QString wideBase = QString::fromUtf8(base);
    // These four paths are QString constants, held here by reference, and their results go to
    // wideUrls instead of urls.
    const struct {
        ServiceUrl slot;
        const QString& path;
    } widePaths[] = {
        {ServiceUrl::FindPhoneNum, Const::kApiUserFindPhoneNum},
        {ServiceUrl::FindAccount, Const::kApiUserFindAccount},
        {ServiceUrl::GetAuthCode, Const::kApiUserGetAuthCode},
        {ServiceUrl::UnlockDevice, Const::kApiUserUnlockDevice},
    };
    for (const auto& entry : widePaths)
        wideUrls[std::size_t(entry.slot) - NarrowUrlCount] = wideBase + entry.path;
}

QString ServiceUrlTable::url(int index) const {
    // Narrow entries are bytes and are decoded as Latin-1.
    if (index >= 0 && index < NarrowUrlCount)
        return QString::fromLatin1(urls[index]);
    if (index >= NarrowUrlCount && index < UrlCount)
        return wideUrls[index - NarrowUrlCount];
    // Negative indices and those from 41 up give the empty text.
    return {};
}

QByteArray ServiceUrlTable::requestUrl(ServiceUrl slot) const {
    const int index = int(slot);
    // Narrow slots are returned as stored, with no round trip through QString; wide slots are
    // encoded as UTF-8.
    if (index >= 0 && index < NarrowUrlCount)
        return urls[index];
    return url(index).toUtf8();
}
