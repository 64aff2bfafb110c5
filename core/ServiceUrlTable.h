#pragma once

#include "core/ClientSettings.h"

#include <QByteArray>
#include <QString>

#include <array>

// The service host and the table of addresses built from it. Every request class takes its
// address from one fixed index: 0 the API base "https://<host>/vd/", 1 the host root, 2-22 and
// 30-36 absolute API addresses, 23-29 host-relative message-list paths ("/vd/msg/..."), and 37-40
// the account-recovery addresses, which are UTF-16 texts. A port other than 443 is part of every
// absolute address ("https://<host>:<port>/vd/...").
class ServiceUrlTable {
public:
    static constexpr int NarrowUrlCount = 37;  // entries 0-36
    static constexpr int WideUrlCount = 4;     // entries 37-40
    static constexpr int UrlCount = NarrowUrlCount + WideUrlCount;

    ServiceUrlTable();
    virtual ~ServiceUrlTable();

    // Sets the host from the settings given with setClientSettings and builds the whole table.
    // Called once, by the main window, before any request can start.
    void InitServerUrls();
    // Builds entries 2-40 from entry 0; called by InitServerUrls.
    void BuildUrlTable();

    // Entry `index` (0-40) as text; empty for any other index or before InitServerUrls.
    QString url(int index) const;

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
