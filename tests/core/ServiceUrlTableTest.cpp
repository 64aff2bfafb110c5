/*
 * Checks the address table that ServiceUrlTable builds from client settings. The tableFor helper
 * fills ClientSettings with a host and an HTTPS port, passes them to setClientSettings and only
 * then calls InitServerUrls, and every test that needs entries builds the table in that order. The
 * tests compare all UrlCount entries for one host against a literal list and check that the
 * relative feed paths join onto the bare root. They also check how a non-default port or an IPv6
 * literal changes each absolute address, and that a table never built stays empty.
 */
#include "core/ServiceUrlTable.h"

#include <gtest/gtest.h>

namespace {

// Returns a table that is ready to use. The settings go in before InitServerUrls is called, the
// order every test here relies on. The default port of 443 is the one that leaves the port out of
// the root, as the port cases below show.
ServiceUrlTable tableFor(const QString& host, int httpsPort = 443) {
    ClientSettings settings;
    settings.host = host;
    settings.httpsPort = httpsPort;
    ServiceUrlTable table;
    table.setClientSettings(settings);
    table.InitServerUrls();
    return table;
}

TEST(ServiceUrlTableTest, WholeTableForAHost) {
    // Entries by index: 0 is the root followed by "/vd/" and 1 is the bare root. Entries 23 to 29
    // are paths alone, with no scheme or host. Every other entry is an absolute address under the
    // root.
    const char* const expected[] = {
        "https://freight.example.net/vd/",                              // 0
        "https://freight.example.net",                                  // 1
        "https://freight.example.net/vd/user/check_username",           // 2
        "https://freight.example.net/vd/user/get_contact_info",         // 3
        "https://freight.example.net/vd/user/get_user_info",            // 4
        "https://freight.example.net/vd/user/get_user_data",            // 5
        "https://freight.example.net/vd/user/get_user_name",            // 6
        "https://freight.example.net/vd/user/get_permission",           // 7
        "https://freight.example.net/vd/user/set_permission",           // 8
        "https://freight.example.net/vd/user/login",                    // 9
        "https://freight.example.net/vd/user/register",                 // 10
        "https://freight.example.net/vd/user/token_login",              // 11
        "https://freight.example.net/vd/user/logout",                   // 12
        "https://freight.example.net/vd/msg/upload/v2",                 // 13
        "https://freight.example.net/vd/msg/update",                    // 14
        "https://freight.example.net/vd/msg/put_repeat_upload/v2",      // 15
        "https://freight.example.net/vd/msg/get_repeat_upload_status",  // 16
        "https://freight.example.net/vd/msg/delete_repeat_upload",      // 17
        "https://freight.example.net/vd/msg/delete_repeat_all",         // 18
        "https://freight.example.net/vd/msg/delete_muti_repeat",        // 19
        "https://freight.example.net/vd/other/check_app_update",        // 20
        "https://freight.example.net/vd/other/get_text_advert",         // 21
        "https://freight.example.net/vd/other/get_gif_advert",          // 22
        "/vd/msg/get_sub",                                              // 23
        "/vd/msg/get_self_msgs",                                        // 24
        "/vd/msg/search",                                               // 25
        "/vd/msg/fast_search",                                          // 26
        "/vd/msg/search_self",                                          // 27
        "/vd/msg/get_new_msgs",                                         // 28
        "/vd/msg/get_self_new_msgs",                                    // 29
        "https://freight.example.net/vd/other/get_enable_register",     // 30
        "https://freight.example.net/vd/user/update_userinfo",          // 31
        "https://freight.example.net/vd/user/upload_picture",           // 32
        "https://freight.example.net/vd/user/get_online_auth_status",   // 33
        "https://freight.example.net/vd/other/get_download_info",       // 34
        "https://freight.example.net/vd/user/get_chat_logs",            // 35
        "https://freight.example.net/vd/user/get_last_contact",         // 36
        "https://freight.example.net/vd/user/find_phone_num",           // 37
        "https://freight.example.net/vd/user/find_account",             // 38
        "https://freight.example.net/vd/user/get_auth_code",            // 39
        "https://freight.example.net/vd/user/unlock_device",            // 40
    };
    // Stops the build if the table gains or loses entries while this list stays as it is.
    static_assert(std::size(expected) == ServiceUrlTable::UrlCount);

    const ServiceUrlTable table = tableFor("freight.example.net");
    // The stored host and the chat domain are both the bare host, with no scheme and no port.
    EXPECT_EQ(table.serverHost, QStringLiteral("freight.example.net"));
    EXPECT_EQ(table.xmppDomain, table.serverHost);
    // url(i) reaches every index from 0 to UrlCount - 1 and returns each entry as text.
    for (int i = 0; i < ServiceUrlTable::UrlCount; ++i)
        EXPECT_EQ(table.url(i), QString::fromLatin1(expected[i])) << "entry " << i;
    // urls holds the leading NarrowUrlCount entries as byte arrays, at the same indexes that url()
    // uses.
    for (int i = 0; i < ServiceUrlTable::NarrowUrlCount; ++i)
        EXPECT_EQ(table.urls[i], QByteArray(expected[i])) << "entry " << i;
    // wideUrls starts at entry 37. For example, wideUrls[0] is find_phone_num and wideUrls[3] is
    // entry 40, unlock_device.
    for (int i = 0; i < ServiceUrlTable::WideUrlCount; ++i)
        EXPECT_EQ(table.wideUrls[i], QString::fromLatin1(expected[37 + i])) << "entry " << 37 + i;
    // An index just before the start (-1) or just past the end (41) gives empty text instead of
    // failing.
    EXPECT_TRUE(table.url(-1).isEmpty());
    EXPECT_TRUE(table.url(41).isEmpty());
}

TEST(ServiceUrlTableTest, FeedAddressIsTheRootJoinedWithThePath) {
    const ServiceUrlTable table = tableFor("h.example");
    EXPECT_EQ(table.urls[1] + table.urls[23], table.urls[0] + "msg/get_sub");
    EXPECT_EQ(table.urls[1] + table.urls[28], table.urls[0] + "msg/get_new_msgs");
}

TEST(ServiceUrlTableTest, PortAndAddressFormsGoIntoEveryAbsoluteAddress) {
    struct Case {
        QString host;
        int port;
        QByteArray root;
    };
    const Case cases[] = {
        {"localhost", 443, "https://localhost"},
        {"localhost", 8443, "https://localhost:8443"},
        {"127.0.0.1", 40123, "https://127.0.0.1:40123"},
        {"::1", 443, "https://[::1]"},
        {"::1", 9000, "https://[::1]:9000"},
    };
    for (const Case& c : cases) {
        const ServiceUrlTable table = tableFor(c.host, c.port);
        EXPECT_EQ(table.urls[1], c.root);
        EXPECT_EQ(table.urls[0], c.root + "/vd/");
        EXPECT_EQ(table.urls[9], c.root + "/vd/user/login");
        EXPECT_EQ(table.wideUrls[3], QString::fromLatin1(c.root + "/vd/user/unlock_device"));
        // Relative entries carry no host or port, whatever the settings are.
        EXPECT_EQ(table.urls[23], QByteArray("/vd/msg/get_sub"));
        // Host and chat domain stay the bare host.
        EXPECT_EQ(table.serverHost, c.host);
        EXPECT_EQ(table.xmppDomain, c.host);
    }
}

TEST(ServiceUrlTableTest, EmptyUntilBuilt) {
    // Without InitServerUrls, every index gives empty text and the host is empty too.
    ServiceUrlTable table;
    for (int i = 0; i < ServiceUrlTable::UrlCount; ++i)
        EXPECT_TRUE(table.url(i).isEmpty());
    EXPECT_TRUE(table.serverHost.isEmpty());
}

}  // namespace
