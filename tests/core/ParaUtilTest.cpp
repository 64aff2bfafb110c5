// The parameter-encoding singleton.
#include "core/ParaUtil.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/FormEncoding.h"

// Eight threads race to create the instance; each must get the same pointer, and instance() must
// return it afterwards.
TEST(ParaUtilTest, CreateInstanceMakesOneInstanceEvenWhenRaced) {
    std::vector<ParaUtil*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = ParaUtil::createInstance(); });
    for (auto& t : threads)
        t.join();
    ASSERT_NE(seen.front(), nullptr);
    for (ParaUtil* p : seen)
        EXPECT_EQ(p, seen.front());
    EXPECT_EQ(ParaUtil::instance(), seen.front());
}

TEST(ParaUtilTest, EncoderIsTheFormValueEncoding) {
    // Brackets become %5B and %5D, and any other text must encode the same as
    // FormEncoding::encode.
    EXPECT_EQ(ParaUtil::ParamsEncode(u"keys[0]"), "keys%5B0%5D");
    EXPECT_EQ(ParaUtil::ParamsEncode(u"a&b c"), FormEncoding::encode(u"a&b c"));
}
