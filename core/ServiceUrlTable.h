#pragma once

#include "core/ClientSettings.h"

#include <QByteArray>
#include <QString>

#include <array>

// The slots of the address table. The numbers are fixed: the table's layout is shared with the
// tests and the message feed. Message-list slots hold host-relative paths ("/vd/msg/..."); the
// four account-recovery slots are kept as UTF-16 texts; every other slot is an absolute address.
enum class ServiceUrl : int {
    ApiBase = 0,  // "https://<host>/vd/"
    HostRoot = 1,
    CheckUsername = 2,
    GetContactInfo = 3,
    GetUserInfo = 4,
    GetUserData = 5,
    GetUserName = 6,
    GetPermission = 7,
    SetPermission = 8,
    Login = 9,
    Register = 10,
    TokenLogin = 11,
    Logout = 12,
    MsgUpload = 13,
    MsgUpdate = 14,
    PutRepeatUpload = 15,
    GetRepeatUploadStatus = 16,
    DeleteRepeatUpload = 17,
    DeleteRepeatAll = 18,
    DeleteMultiRepeat = 19,
    CheckAppUpdate = 20,
    GetTextAdvert = 21,
    GetGifAdvert = 22,
    MsgGetSub = 23,
    MsgGetSelfMsgs = 24,
    MsgSearch = 25,
    MsgFastSearch = 26,
    MsgSearchSelf = 27,
    MsgGetNewMsgs = 28,
    MsgGetSelfNewMsgs = 29,
    GetEnableRegister = 30,
    UpdateUserinfo = 31,
    UploadPicture = 32,
    GetOnlineAuthStatus = 33,
    GetDownloadInfo = 34,
    GetChatLogs = 35,
    GetLastContact = 36,
    FindPhoneNum = 37,
    FindAccount = 38,
    GetAuthCode = 39,
    UnlockDevice = 40,
};

// The service host and the table of addresses built from it, one entry per ServiceUrl slot. A
// port other than 443 is part of every absolute address ("https://<host>:<port>/vd/...").
class ServiceUrlTable {
public:
    static constexpr int NarrowUrlCount = 37;  // slots ApiBase to GetLastContact
    static constexpr int WideUrlCount = 4;     // slots FindPhoneNum to UnlockDevice
    static constexpr int UrlCount = NarrowUrlCount + WideUrlCount;

    ServiceUrlTable();
    virtual ~ServiceUrlTable();

    // Sets the host from the settings given with setClientSettings and builds the whole table.
    // Called once, by the main window, before any request can start.
    void InitServerUrls();
    // Builds every slot after HostRoot from ApiBase; called by InitServerUrls.
    void BuildUrlTable();

    // Entry `index` (0-40) as text; empty for any other index or before InitServerUrls.
    QString url(int index) const;
    QString url(ServiceUrl slot) const { return url(int(slot)); }
    // The address of `slot` as a request carries it (UTF-8).
    QByteArray requestUrl(ServiceUrl slot) const;
    // The narrow entry of `slot`, for the few places that adjust the table (tests).
    QByteArray& narrowUrl(ServiceUrl slot) { return urls[std::size_t(slot)]; }
    const QByteArray& narrowUrl(ServiceUrl slot) const { return urls[std::size_t(slot)]; }

    void setClientSettings(const ClientSettings& settings);
    const ClientSettings& clientSettings() const { return m_settings; }

    // The service host: a name or address without scheme, port or path. Also the chat server.
    QString serverHost;
    // The chat domain; always equal to serverHost.
    QString xmppDomain;
    // Entries 0-36 (ASCII).
    std::array<QByteArray, NarrowUrlCount> urls;
    // Entries 37-40: wideUrls[i] is entry 37 + i.
    std::array<QString, WideUrlCount> wideUrls;

private:
    ClientSettings m_settings;
};
