/*
 * Checks that UrlOpener::openUrl hands only http and https addresses that have a host to the
 * installed opener, in normalized form, and that startProgram starts only an existing executable
 * file with its arguments passed unchanged. The fixture installs a recording opener in SetUp and
 * clears it in TearDown, so no browser starts and each fixture test begins with an empty list of
 * opened URLs.
 */
#include "platform/UrlOpener.h"
#include "tests/platform/LogCapture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Records what would have been opened instead of starting a browser.
class UrlOpenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The opener stores each URL it receives and returns openerResult, so a test can make it
        // report failure by setting that field first.
        UrlOpener::setOpener([this](const QUrl& url) {
            opened.push_back(url);
            return openerResult;
        });
    }
    // Clearing the opener stops a lambda that captures this fixture from outliving it.
    void TearDown() override { UrlOpener::setOpener({}); }

    std::vector<QUrl> opened;
    bool openerResult = true;
};

}  // namespace

TEST_F(UrlOpenerTest, HttpAndHttpsAddressesWithAHostAreOpened) {
    const struct {
        const char* given;
        const char* opened;
    } cases[] = {
        {"http://example.com/ad?id=3&x=%E8%B4%A7", "http://example.com/ad?id=3&x=%E8%B4%A7"},
        {"https://example.com:8443/vd/help", "https://example.com:8443/vd/help"},
        {"HTTPS://Example.COM/", "https://example.com/"},
        {"  https://example.com/x  ", "https://example.com/x"},
        {"https://127.0.0.1/", "https://127.0.0.1/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        // opened is shared across the loop, so it is emptied for each case; every accepted address
        // must reach the opener exactly once.
        opened.clear();
        EXPECT_TRUE(UrlOpener::openUrl(QString::fromUtf8(c.given)));
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0].toString(QUrl::FullyEncoded), QString::fromUtf8(c.opened));
    }
}

TEST_F(UrlOpenerTest, EverythingElseIsRefusedWithADebugLine) {
    const char* const refused[] = {
        "",
        "example.com",
        "//example.com/x",
        "ftp://example.com/file",
        "file:///etc/passwd",
        "javascript:alert(1)",
        "data:text/html,<script>alert(1)</script>",
        "mailto:someone@example.com",
        "https://",
        "http:///path-only",
        "https://exa mple.com/",
        "https://example.com/a b",
        "https://example.com/\x01",
        "https://[::1/",
        "tovan://open?x=1",
    };
    for (const char* url : refused) {
        SCOPED_TRACE(url);
        LogCapture log;
        EXPECT_FALSE(UrlOpener::openUrl(QString::fromUtf8(url)));
        // Each refusal must write exactly one line in the "tovan" log category, captured per case
        // by the LogCapture in scope.
        EXPECT_EQ(log.lines(QStringLiteral("tovan")).size(), 1);
    }
    // GoogleTest builds the streamed message only when the expectation fails, so front() is
    // reached only when the list holds a URL.
    EXPECT_TRUE(opened.empty()) << opened.front().toString().toStdString();
}

TEST_F(UrlOpenerTest, TheOpenersFailureIsReported) {
    openerResult = false;
    EXPECT_FALSE(UrlOpener::openUrl(QStringLiteral("https://example.com/")));
    // The opener was still called once, and its false return is what openUrl passes back.
    EXPECT_EQ(opened.size(), 1u);
}

TEST(UrlOpenerProgramTest, ArgumentsReachTheProgramAsTheyAreWithoutAShell) {
    const QString touch = QStandardPaths::findExecutable(QStringLiteral("touch"));
    ASSERT_FALSE(touch.isEmpty());
    QTemporaryDir dir(TestSupport::tempRoot() + "/start-XXXXXX");
    ASSERT_TRUE(dir.isValid());
    // Characters a shell would act on; without a shell each argument is one file name.
    const QStringList names = {"plain", "a b;c $(d) `e` | f & g > h 'i' \"j\" *"};
    QStringList args;
    for (const QString& name : names)
        args << dir.filePath(name);

    ASSERT_TRUE(UrlOpener::startProgram(touch, args));
    ASSERT_TRUE(
        TestSupport::waitFor([&] { return QFile::exists(args[0]) && QFile::exists(args[1]); }));
    // Exactly two files: a shell would have split the second name at its spaces, semicolon and
    // redirection and made other files.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).size(), 2);
}

TEST(UrlOpenerProgramTest, OnlyAnExistingExecutableFileIsStarted) {
    QTemporaryDir dir(TestSupport::tempRoot() + "/start-XXXXXX");
    ASSERT_TRUE(dir.isValid());
    QFile plain(dir.filePath("not-executable"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("#!/bin/sh\ntouch \"$0.ran\"\n");
    plain.close();
    ASSERT_TRUE(plain.setPermissions(QFile::ReadOwner | QFile::WriteOwner));

    const QString refused[] = {
        QString(),
        dir.filePath("missing"),
        dir.path(),                       // a folder
        plain.fileName(),                 // not executable
        QStringLiteral("touch"),          // a bare name is not looked up in PATH
        QStringLiteral("touch x; rm y"),  // nor is it a command line
    };
    for (const QString& program : refused) {
        SCOPED_TRACE(program.toStdString());
        LogCapture log;
        EXPECT_FALSE(UrlOpener::startProgram(program, {}));
        EXPECT_FALSE(log.lines(QStringLiteral("tovan")).isEmpty());
    }
}

TEST(UrlOpenerDefaultTest, WithoutAnInstalledOpenerNothingIsOpened) {
    UrlOpener::setOpener({});
    EXPECT_FALSE(UrlOpener::openUrl(QStringLiteral("https://example.com/")));
}
