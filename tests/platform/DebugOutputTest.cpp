#include "platform/AppVersion.h"
#include "platform/DebugOutput.h"
#include "tests/platform/LogCapture.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

TEST(DebugOutputTest, EachWriteIsOneLineInTheTovanCategory) {
    LogCapture log;
    DebugOutput::write(QStringLiteral("connect failed error:12029"));
    DebugOutput::write(QStringLiteral("two\nlines\r\nhere"));

    const auto lines = log.lines(QStringLiteral("tovan"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].type, QtDebugMsg);
    EXPECT_EQ(lines[0].text, QStringLiteral("connect failed error:12029"));
    EXPECT_FALSE(lines[1].text.contains(QLatin1Char('\n')) || lines[1].text.contains('\r'));
    EXPECT_EQ(lines[1].text, QStringLiteral("two\\nlines\\r\\nhere"));
}

TEST(AppVersionTest, IsTheProjectVersionInFourParts) {
    const QString version = AppVersion::text();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$")).match(version).hasMatch())
        << version.toStdString();
    EXPECT_TRUE(version.startsWith(QStringLiteral(TOVAN_VERSION)));
}
