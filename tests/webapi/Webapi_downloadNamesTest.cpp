/*
 * Tests two static helpers of Webapi_download. SafeFileName reduces a name given by the service to
 * its last path part, splitting on both slash kinds and dropping control characters; it returns an
 * empty name for dot names and trailing separators. IsHttpsUrl accepts only the https scheme, in
 * any letter case, with a non-empty host.
 */
#include "webapi/Webapi_download.h"

#include <gtest/gtest.h>

namespace {

TEST(DownloadNames, NamesFromTheServiceAreReducedToAPlainName) {
    struct Case {
        QString given;
        QString safe;
    };
    // For example, "bad\nname\t.gif" loses both the newline and the tab, giving "badname.gif",
    // while ".." and "ads/.." become empty instead of naming a parent folder.
    const Case cases[] = {
        {QStringLiteral("adgif_4.gif"), QStringLiteral("adgif_4.gif")},
        {QStringLiteral(u"广告.gif"), QStringLiteral(u"广告.gif")},
        {QStringLiteral("ads/adgif_4.gif"), QStringLiteral("adgif_4.gif")},
        {QStringLiteral("../../.config/autostart/evil.desktop"), QStringLiteral("evil.desktop")},
        {QStringLiteral("..\\..\\evil.gif"), QStringLiteral("evil.gif")},
        {QStringLiteral("/etc/passwd"), QStringLiteral("passwd")},
        {QStringLiteral("C:\\Windows\\x.gif"), QStringLiteral("x.gif")},
        {QStringLiteral("bad\nname\t.gif"), QStringLiteral("badname.gif")},
        {QStringLiteral(".."), QString()},
        {QStringLiteral("ads/.."), QString()},
        {QStringLiteral("."), QString()},
        {QStringLiteral("ads/"), QString()},
        {QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        EXPECT_EQ(Webapi_download::SafeFileName(c.given), c.safe);
    }
}

TEST(DownloadNames, OnlyHttpsAddressesWithAHostAreAccepted) {
    struct Case {
        QByteArray url;
        bool accepted;
    };
    const Case cases[] = {
        {"https://example.com/files/tovan", true},
        {"HTTPS://example.com/files/tovan", true},
        {"https://127.0.0.1:8443/x", true},
        {"http://example.com/files/tovan", false},
        {"file:///usr/bin/tovan", false},
        {"ftp://example.com/tovan", false},
        {"https:///no-host", false},
        {"//example.com/tovan", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        EXPECT_EQ(Webapi_download::IsHttpsUrl(c.url), c.accepted);
    }
}

}  // namespace
