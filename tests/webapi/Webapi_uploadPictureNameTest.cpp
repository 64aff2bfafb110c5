/*
 * Checks Webapi_uploadPicture::MakeFileName, which builds an upload name from the user id, a word
 * for the kind and a seconds count, followed by the given suffix.
 */
#include "webapi/Webapi_uploadPicture.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

TEST(UploadFileName, NamesTheMemberTheKindAndTheLocalTimeReadAsUtc) {
    // The local fields are counted as UTC seconds: 1704067200 at the start of that year, plus one
    // day and 3 h 4 min 5 s, gives 1704164645.
    const QDateTime local(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::LocalTime);
    struct Case {
        qint32 kind;
        QString name;
    };
    // Kinds 1 to 10 each have their own word; 0 and 11, outside that range, both give UNKNOW.
    const Case cases[] = {
        {1, QStringLiteral("812-idnumfront-1704164645.jpg")},
        {2, QStringLiteral("812-idnumrever-1704164645.jpg")},
        {3, QStringLiteral("812-license-1704164645.jpg")},
        {4, QStringLiteral("812-promise-1704164645.jpg")},
        {5, QStringLiteral("812-bossidnumfront-1704164645.jpg")},
        {6, QStringLiteral("812-bossidnumrever-1704164645.jpg")},
        {7, QStringLiteral("812-agree-1704164645.jpg")},
        {8, QStringLiteral("812-driveridnumfront-1704164645.jpg")},
        {9, QStringLiteral("812-driveridnumrever-1704164645.jpg")},
        {10, QStringLiteral("812-personalpromise-1704164645.jpg")},
        {0, QStringLiteral("812-UNKNOW-1704164645.jpg")},
        {11, QStringLiteral("812-UNKNOW-1704164645.jpg")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(Webapi_uploadPicture::MakeFileName(c.kind, 812, QStringLiteral(".jpg"), local),
                  c.name);
    }
    // An empty suffix adds nothing, not even a dot.
    EXPECT_EQ(Webapi_uploadPicture::MakeFileName(3, 812, QString(), local),
              QStringLiteral("812-license-1704164645"));
}

}  // namespace
