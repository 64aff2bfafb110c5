/*
 * Checks WebNormalAdapter::IsNewerVersion over a table of offered and running version strings.
 * Well-formed pairs compare their first four dot-separated numbers as numbers. Strings with too
 * few parts, a non-numeric part, an empty part or no text at all are reported as not comparable
 * and never newer.
 */
#include "webapi/WebNormalAdapter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(WebNormalAdapterVersionTest, ComparesTheFirstFourNumbers) {
    struct Case {
        const char* offered;
        const char* running;
        bool newer;
        bool comparable;
    } cases[] = {
        {"1.1.8.83", "1.1.8.82", true, true},  {"1.2.0.0", "1.1.8.82", true, true},
        {"1.0.8.90", "1.1.8.82", false, true}, {"1.1.8.82", "1.1.8.82", false, true},
        {"1.1.10.0", "1.1.9.99", true, true},   // numbers, not texts
        {"2.0.0.0.1", "2.0.0.0", false, true},  // a fifth number does not count
        {"1.1.8", "1.1.8.82", false, false},   {"1.1.x.83", "1.1.8.82", false, false},
        {"", "1.1.8.82", false, false},        {"1.1.8.83", "garbage", false, false},
        {"1..8.83", "1.1.8.82", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.offered) + " vs " + c.running);
        // Starts the flag at the opposite of the expected value, so the check below passes only if
        // IsNewerVersion actually writes it.
        bool comparable = !c.comparable;
        EXPECT_EQ(WebNormalAdapter::IsNewerVersion(c.offered, c.running, &comparable), c.newer);
        EXPECT_EQ(comparable, c.comparable);
    }
}

}  // namespace
