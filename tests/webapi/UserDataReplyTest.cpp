/*
 * Checks that ParseUserDataReply reads a profile reply into a CUserData record all or nothing. A
 * full reply fills every profile field but leaves the three fields only a login reply carries.
 * Integers are accepted as JSON numbers or as digit strings. A non-zero status is returned without
 * touching the record or requiring data. Every malformed reply throws ParseError and leaves the
 * record exactly as it was, even when the reply fails at its last key.
 */
#include "webapi/UserDataReply.h"
#include "webapi/Webapi_base_New.h"

#include <gtest/gtest.h>

namespace {

// A profile record as a previous lookup and a login left it.
CUserData previousRecord() {
    // Every value differs from kFullReply, so any field the parser writes shows up as a change.
    CUserData record;
    record.usertype = 1;
    record.truename = QStringLiteral("old name");
    record.telephone = QStringLiteral("01000000000");
    record.title = QStringLiteral("old title");
    record.refreshTime = 7;
    record.viewAdminRepeat = 1;
    record.scrollTimeout = 120;
    return record;
}

// Mixes integer forms on purpose: mphone2Type and isauth are digit strings, the others are
// numbers. title is the last key of data.
const char* const kFullReply = R"({"status":0,"msg":"ok","data":{
    "usertype":3,"truename":"张伟","province":"上海","city":"浦东","telephone":"02166668888",
    "telephone2":"02166669999","cellphone":"13812345678","mphone1Type":1,
    "mobilephone2":"13912345678","mphone2Type":"2","mobilephone3":"","mphone3Type":0,
    "addr":"世纪大道1号","company":"远航物流","companyurl":"www.example.com",
    "refundRule":"提前一天取消","balanceCycle":"月结","isauth":"1","promise":1,
    "userCode":10001,"title":"金牌会员"}})";

TEST(ParseUserDataReplyTest, AFullReplyFillsTheProfileAndLeavesTheConfigurationFields) {
    CUserData record = previousRecord();

    // Status 0 is returned as the result.
    EXPECT_EQ(ParseUserDataReply(QString::fromUtf8(kFullReply), record), 0);

    CUserData expected;
    expected.usertype = 3;
    expected.truename = QStringLiteral("张伟");
    expected.province = QStringLiteral("上海");
    expected.city = QStringLiteral("浦东");
    expected.telephone = QStringLiteral("02166668888");
    expected.telephone2 = QStringLiteral("02166669999");
    expected.cellphone = QStringLiteral("13812345678");
    expected.mphone1Type = 1;
    expected.mobilephone2 = QStringLiteral("13912345678");
    expected.mphone2Type = 2;
    expected.mobilephone3 = QString();
    expected.mphone3Type = 0;
    expected.addr = QStringLiteral("世纪大道1号");
    expected.company = QStringLiteral("远航物流");
    expected.companyurl = QStringLiteral("www.example.com");
    expected.isauth = 1;
    expected.refundRule = QStringLiteral("提前一天取消");
    expected.balanceCycle = QStringLiteral("月结");
    expected.promise = 1;
    expected.userCode = 10001;
    expected.title = QStringLiteral("金牌会员");
    // Only a login reply carries these.
    expected.refreshTime = 7;
    expected.viewAdminRepeat = 1;
    expected.scrollTimeout = 120;
    EXPECT_EQ(record, expected);
}

TEST(ParseUserDataReplyTest, AnIntegerReadsTheSameAsNumberAndAsDigitString) {
    CUserData asNumbers;
    CUserData asStrings;
    QString reply = QString::fromUtf8(kFullReply);
    ParseUserDataReply(reply, asNumbers);
    // Turns three numeric fields into digit strings; equal records then show both forms read to
    // the same integers.
    reply.replace(QStringLiteral("\"usertype\":3"), QStringLiteral("\"usertype\":\"3\""))
        .replace(QStringLiteral("\"userCode\":10001"), QStringLiteral("\"userCode\":\"10001\""))
        .replace(QStringLiteral("\"promise\":1"), QStringLiteral("\"promise\":\"1\""));
    ParseUserDataReply(reply, asStrings);
    EXPECT_EQ(asStrings, asNumbers);
    EXPECT_EQ(asStrings.userCode, 10001);
}

TEST(ParseUserDataReplyTest, AServiceStatusWritesNothingAndNeedsNoData) {
    CUserData record = previousRecord();
    // There is no data key at all, yet the status is returned rather than thrown.
    EXPECT_EQ(
        ParseUserDataReply(QStringLiteral(R"({"status":113,"msg":"no such member"})"), record),
        113);
    // The status itself may be a digit string, and data may be null when the status is not 0.
    EXPECT_EQ(ParseUserDataReply(
                  QStringLiteral(R"({"status":"203","msg":"token invalid","data":null})"), record),
              203);
    // Neither refusal wrote a single field.
    EXPECT_EQ(record, previousRecord());
}

TEST(ParseUserDataReplyTest, AReplyThatFailsPartWayLeavesTheWholeRecordAsItWas) {
    struct BrokenCase {
        const char* name;
        QString reply;
    };
    QString full = QString::fromUtf8(kFullReply);
    // Each case breaks exactly one thing of an otherwise valid reply, or replaces the whole text.
    const BrokenCase cases[] = {
        {"not JSON", QStringLiteral("<html>502 Bad Gateway</html>")},
        {"an array on top", QStringLiteral("[0]")},
        {"no msg", QString(full).replace(QStringLiteral("\"msg\":\"ok\","), QString())},
        {"no status", QString(full).replace(QStringLiteral("\"status\":0,"), QString())},
        {"status not a number", QString(full).replace(QStringLiteral("\"status\":0"),
                                                      QStringLiteral("\"status\":\"ok\""))},
        {"success without data", QStringLiteral(R"({"status":0,"msg":"ok"})")},
        {"data not an object", QStringLiteral(R"({"status":0,"msg":"ok","data":[1,2]})")},
        {"data null", QStringLiteral(R"({"status":0,"msg":"ok","data":null})")},
        // The last key missing: every field before it has been read already.
        {"title missing",
         QString(full).replace(QStringLiteral(",\"title\":\"金牌会员\""), QString())},
        {"an integer that is text", QString(full).replace(QStringLiteral("\"userCode\":10001"),
                                                          QStringLiteral("\"userCode\":\"A-1\""))},
        {"an integer beyond 32 bits",
         QString(full).replace(QStringLiteral("\"userCode\":10001"),
                               QStringLiteral("\"userCode\":4294967296"))},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh baseline per case, so one case's partial writes cannot hide another's.
        CUserData record = previousRecord();
        // Each broken reply must throw ParseError, not return an error status.
        EXPECT_THROW(ParseUserDataReply(c.reply, record), Webapi_base_New::ParseError);
        EXPECT_EQ(record, previousRecord());
    }
}

}  // namespace
