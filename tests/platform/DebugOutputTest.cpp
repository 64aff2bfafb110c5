/*
 * Tests that DebugOutput::write turns each call into one debug line in the "tovan" logging
 * category, with line breaks written out as backslash escapes. It also checks that a sink set with
 * setSink receives lines while the category is filtered out, and that AppVersion::text is four
 * dot-separated numbers beginning with TOVAN_VERSION.
 */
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
    // A newline becomes the two characters backslash and 'n', and "\r\n" becomes "\\r\\n".
    EXPECT_EQ(lines[1].text, QStringLiteral("two\\nlines\\r\\nhere"));
}

namespace {
// setSink is handed a plain function, so the collected lines live in a global, which is cleared at
// the start of the test that uses it.
QStringList g_sunk;
void sinkLine(const QString& line) {
    g_sunk << line;
}
}  // namespace

// The program keeps the category out of the terminal; the lines must still reach its log.
TEST(DebugOutputTest, TheSinkGetsEveryLineEvenWithTheCategorySilenced) {
    g_sunk.clear();
    DebugOutput::setSink(&sinkLine);
    QLoggingCategory::setFilterRules(QStringLiteral("tovan.debug=false"));
    LogCapture log;
    DebugOutput::write(QStringLiteral("SendRequest Fail! error:35\n(aborted)"));
    // The filter rules and the sink are reset so the later write, and any later test, run with
    // defaults.
    QLoggingCategory::setFilterRules(QString());
    DebugOutput::setSink(nullptr);
    DebugOutput::write(QStringLiteral("after the sink is gone"));

    // The line written while the category was silenced is not captured, and only the write after
    // the reset is.
    EXPECT_EQ(log.lines(QStringLiteral("tovan")).size(), 1);  // only the line written after
    ASSERT_EQ(g_sunk.size(), 1);
    EXPECT_EQ(g_sunk[0], QStringLiteral("SendRequest Fail! error:35\\n(aborted)"));
}

TEST(AppVersionTest, IsTheProjectVersionInFourParts) {
    const QString version = AppVersion::text();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$")).match(version).hasMatch())
        << version.toStdString();
    EXPECT_TRUE(version.startsWith(QStringLiteral(TOVAN_VERSION)));
}
