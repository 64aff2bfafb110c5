/*
 * Tests ClientSettings::load, which builds the host, ports, CA file, contact text and update key
 * from defaults, then an INI file, then the argument list with the program name first. The command
 * line wins over the file. Unknown options and plain words are ignored. A rejected value keeps the
 * earlier value or default and adds one text to problems instead of failing. It also tests
 * isValidHost on its own and how httpsAuthority writes the host and port for HTTPS.
 */
#include "core/ClientSettings.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class ClientSettingsTest : public ::testing::Test {
protected:
    // Stops the test before any file could be written outside a valid temporary directory.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString writeIni(const QByteArray& content) {
        const QString path = m_dir.filePath("client.ini");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        return path;
    }

    QTemporaryDir m_dir;
};

TEST_F(ClientSettingsTest, DefaultsWithoutFileOrOptions) {
    // A missing file is not counted as a problem: only defaults apply, and problems stays empty.
    const ClientSettings settings = ClientSettings::load(m_dir.filePath("missing.ini"), {"tovan"});
    EXPECT_EQ(settings.host, ClientSettings::defaultHost());
    EXPECT_TRUE(ClientSettings::isValidHost(settings.host));
    EXPECT_EQ(settings.httpsPort, 443);
    EXPECT_EQ(settings.xmppPort, 5222);
    EXPECT_TRUE(settings.caFile.isEmpty());
    EXPECT_TRUE(settings.updatePublicKey.isEmpty());
    EXPECT_TRUE(settings.problems.isEmpty());
}

TEST_F(ClientSettingsTest, FileValuesAndCommandLineOverrides) {
    const QString ini = writeIni(
        "[Service]\nHost=svc.example.org\nHttpsPort=8443\nXmppPort=5223\nCaFile=/etc/ca.pem\n"
        "ContactText=call us\n[Update]\nPublicKey=AAAA\n");

    ClientSettings fromFile = ClientSettings::load(ini, {});
    EXPECT_EQ(fromFile.host, QStringLiteral("svc.example.org"));
    EXPECT_EQ(fromFile.httpsPort, 8443);
    EXPECT_EQ(fromFile.xmppPort, 5223);
    EXPECT_EQ(fromFile.caFile, QStringLiteral("/etc/ca.pem"));
    EXPECT_EQ(fromFile.serviceContactText, QStringLiteral("call us"));
    EXPECT_EQ(fromFile.updatePublicKey, QStringLiteral("AAAA"));
    EXPECT_TRUE(fromFile.problems.isEmpty());

    // Both the "--opt=value" and the "--opt value" forms appear. "--unrelated", "-x" and
    // "file.txt" must be ignored without a problem. The contact text has no option here, so the
    // file's value survives.
    const ClientSettings overridden =
        ClientSettings::load(ini, {"tovan", "--host=127.0.0.1", "--https-port", "40443",
                                   "--xmpp-port=40222", "--ca-file", "/tmp/test-ca.crt",
                                   "--update-key=BBBB", "--unrelated", "-x", "file.txt"});
    EXPECT_EQ(overridden.host, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(overridden.httpsPort, 40443);
    EXPECT_EQ(overridden.xmppPort, 40222);
    EXPECT_EQ(overridden.caFile, QStringLiteral("/tmp/test-ca.crt"));
    EXPECT_EQ(overridden.updatePublicKey, QStringLiteral("BBBB"));
    EXPECT_EQ(overridden.serviceContactText, QStringLiteral("call us"));
    EXPECT_TRUE(overridden.problems.isEmpty()) << overridden.problems.join("; ").toStdString();
}

// The command line's check (QCommandLineParser, single-dash words as long options) lets
// "-host x" through: it must take effect, not be dropped.
TEST_F(ClientSettingsTest, OneDashOptionsTakeEffectLikeTwo) {
    const ClientSettings settings = ClientSettings::load(
        m_dir.filePath("missing.ini"),
        {"tovan", "-host", "127.0.0.1", "-https-port=40443", "-xmpp-port", "40222"});
    EXPECT_EQ(settings.host, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(settings.httpsPort, 40443);
    EXPECT_EQ(settings.xmppPort, 40222);
    EXPECT_TRUE(settings.problems.isEmpty()) << settings.problems.join("; ").toStdString();
}

TEST_F(ClientSettingsTest, BadValuesAreReportedAndTheDefaultsKept) {
    // Five problems are expected, one each: the file's host with a quote, a slash and a '?', port
    // 99999 (above 65535), "abc" for the XMPP port, "user@host" as host, and "--ca-file" with no
    // value after it.
    const QString ini = writeIni("[Service]\nHost=\"evil.example/x?a=\"\nHttpsPort=99999\n");
    const ClientSettings settings =
        ClientSettings::load(ini, {"tovan", "--xmpp-port=abc", "--host", "user@host", "--ca-file"});
    EXPECT_EQ(settings.host, ClientSettings::defaultHost());
    EXPECT_EQ(settings.httpsPort, 443);
    EXPECT_EQ(settings.xmppPort, 5222);
    EXPECT_EQ(settings.problems.size(), 5) << settings.problems.join("; ").toStdString();
}

TEST(ClientSettingsHostTest, AcceptsHostNamesAndAddressesOnly) {
    // Plain names, a trailing dot, IPv4 and IPv6 literals pass. A port, a scheme, a path, a user
    // part, a space, a query, non-ASCII labels, an empty label, a hyphen at a label's edge and
    // brackets all fail.
    const std::pair<const char*, bool> cases[] = {
        {"localhost", true},
        {"svc.example.org", true},
        {"svc.example.org.", true},
        {"a-b.c1.example", true},
        {"127.0.0.1", true},
        {"::1", true},
        {"2001:db8::10", true},
        {"", false},
        {".", false},
        {"a..b", false},
        {"-bad.example", false},
        {"bad-.example", false},
        {"host:443", false},
        {"https://host", false},
        {"host/path", false},
        {"user@host", false},
        {"host name", false},
        {"host?x", false},
        {"主机.example", false},
        {"[::1]", false},
        {"::g", false},
    };
    for (const auto& [host, valid] : cases)
        EXPECT_EQ(ClientSettings::isValidHost(QString::fromUtf8(host)), valid) << host;
}

// Port 443 is left out and any other port is added after a colon. An IPv6 address is bracketed so
// its colons are not read as the port: "::1" with 8443 gives "[::1]:8443".
TEST(ClientSettingsHostTest, AuthorityForHttps) {
    ClientSettings settings;
    settings.host = "svc.example.org";
    EXPECT_EQ(settings.httpsAuthority(), QStringLiteral("svc.example.org"));
    settings.httpsPort = 8443;
    EXPECT_EQ(settings.httpsAuthority(), QStringLiteral("svc.example.org:8443"));
    settings.host = "::1";
    EXPECT_EQ(settings.httpsAuthority(), QStringLiteral("[::1]:8443"));
}

}  // namespace
