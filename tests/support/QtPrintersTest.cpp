// Every test program prints Qt's values readably in its failure messages: the test support
// library puts the printers in front of each file, so this file includes none of its own.
#include <QColor>
#include <QJsonObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <optional>
#include <string>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

// Each case prints a Qt value through GoogleTest's printer and compares it with the expected text.
// The first case checks that non-ASCII text stays as it reads while the quote and newline are
// escaped. The QByteArray case checks that a control byte shows as a hex escape.
TEST(QtPrintersTest, QtValuesPrintAsTheyRead) {
    // The strings are computed when the array is built, so a mismatching case reports both texts
    // and the loop goes on to the rest.
    const struct {
        std::string printed;
        std::string expected;
    } cases[] = {
        {testing::PrintToString(QString::fromUtf8("您好\"\n")), "\"您好\\\"\\n\""},
        {testing::PrintToString(QByteArray("a\x01")), "\"a\\x01\""},
        {testing::PrintToString(QChar(u'货')), "'货' (U+8D27)"},
        {testing::PrintToString(QSize(817, 600)), "QSize(817, 600)"},
        {testing::PrintToString(QPoint(-3, 4)), "QPoint(-3,4)"},
        {testing::PrintToString(QRect(1, 2, 30, 40)), "QRect(1,2 30x40)"},
        {testing::PrintToString(QColor(255, 0, 0)), "QColor(ARGB 1, 1, 0, 0)"},
        {testing::PrintToString(QUrl("https://localhost:8443/a")),
         "QUrl(\"https://localhost:8443/a\")"},
        {testing::PrintToString(QVariant(7)), "QVariant(int, 7)"},
        {testing::PrintToString(QJsonObject{{"a", 1}}), "QJsonObject({\"a\":1})"},
        {testing::PrintToString(QStringList{"a", "b"}), "{ \"a\", \"b\" }"},
        {testing::PrintToString(std::optional<QString>(QString("x"))), "(\"x\")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.printed, c.expected);
}

// EXPECT_NONFATAL_FAILURE passes only when the inner comparison fails and its message contains the
// given text (here the second operand as printed), so the printers must also be used inside
// failure messages.
TEST(QtPrintersTest, AFailedComparisonShowsBothValues) {
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(QSize(1, 2), QSize(3, 4)), "QSize(3, 4)");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(QString("上海"), QString("宁波")), "\"宁波\"");
}

}  // namespace
