/*
 * Checks Webapi_getRepeatPost::CompareRepeatPostTime: the result is the signed number of seconds
 * from a's addTime to b's, positive when b is newer. Anything past the seconds is ignored, so .999
 * compares equal. Differences beyond qint32 are clamped rather than wrapped: 1900 to 2100 is about
 * 6.3e9 seconds, which exceeds 2^31-1. A text that is not a valid date and time, including the
 * hour 25, throws ParseError.
 */
#include "webapi/Webapi_getRepeatPost.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

TEST(GetRepeatPostCompareTest, ComparesCreationTimesNewestFirst) {
    auto record = [](const char* addTime) {
        repeatpostinfo_tag item;
        item.addTime = QString::fromLatin1(addTime);
        return item;
    };
    struct CompareCase {
        const char* a;
        const char* b;
        qint32 expected;
    };
    const CompareCase cases[] = {
        {"2021-04-23 10:15:00", "2021-04-23 10:16:00", 60},
        {"2021-04-23 10:16:00", "2021-04-23 10:15:00", -60},
        {"2021-04-23 10:15:00", "2021-04-23 10:15:00.999", 0},
        {"2021-04-22 10:15:00", "2021-04-23 10:15:00", 86400},
        // Far apart: the sign survives instead of wrapping around.
        {"1900-01-01 00:00:00", "2100-01-01 00:00:00", std::numeric_limits<qint32>::max()},
        {"2100-01-01 00:00:00", "1900-01-01 00:00:00", std::numeric_limits<qint32>::min()},
    };
    for (const CompareCase& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(Webapi_getRepeatPost::CompareRepeatPostTime(record(c.a), record(c.b)),
                  c.expected);
    }
    EXPECT_THROW(Webapi_getRepeatPost::CompareRepeatPostTime(record("yesterday"),
                                                             record("2021-04-23 10:15:00")),
                 Webapi_base_New::ParseError);
    EXPECT_THROW(Webapi_getRepeatPost::CompareRepeatPostTime(record("2021-04-23 10:15:00"),
                                                             record("2021-04-23 25:15:00")),
                 Webapi_base_New::ParseError);
}

}  // namespace
