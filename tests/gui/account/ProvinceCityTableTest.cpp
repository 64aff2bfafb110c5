/*
 * Checks the static province and city table used by the registration form. It covers the 34
 * provinces in list order, how many cities each one holds, the exact spelling of chosen cities,
 * provinces that list themselves as a city, and what citiesOf returns for indexes outside the
 * table.
 */
#include "gui/account/ProvinceCityTable.h"

#include <gtest/gtest.h>

namespace {

TEST(ProvinceCityTableTest, HoldsThirtyFourProvincesWithTheirCityCountsInListOrder) {
    const QStringList expectedProvinces =
        QStringLiteral(
            "北京 天津 河北 山西 内蒙古 辽宁 吉林 黑龙江 上海 江苏 浙江 安徽 福建 江西 山东 河南 "
            "湖北 "
            "湖南 广东 广西 海南 重庆 四川 贵州 云南 西藏 陕西 甘肃 青海 宁夏 新疆 台湾 香港 澳门")
            .split(QLatin1Char(' '));
    // One count per province, in the order of expectedProvinces; they add up to 375
    // (11+1+12+…+1+1), the total checked against cityCount below.
    const int expectedCounts[] = {11, 1,  12, 12, 13, 14, 11, 13, 1, 14, 11, 17, 9, 11, 4, 20, 17,
                                  16, 22, 16, 3,  1,  21, 13, 16, 8, 11, 16, 9,  5, 16, 9, 1,  1};

    EXPECT_EQ(ProvinceCityTable::provinceNames(), expectedProvinces);
    // This is an ASSERT rather than an EXPECT because the loop below indexes expectedCounts up to
    // ProvinceCount, so a different count would read past the array.
    ASSERT_EQ(ProvinceCityTable::ProvinceCount, 34);
    for (int i = 0; i < ProvinceCityTable::ProvinceCount; ++i)
        EXPECT_EQ(ProvinceCityTable::citiesOf(i).size(), expectedCounts[i]) << i;
    EXPECT_EQ(ProvinceCityTable::cityCount(), 375);
    // DefaultProvinceIndex must point at 上海, which is position 8 in the list above.
    EXPECT_EQ(ProvinceCityTable::provinceNames().at(ProvinceCityTable::DefaultProvinceIndex),
              QStringLiteral("上海"));
}

TEST(ProvinceCityTableTest, KeepsEveryNameExactlyAsTheServiceKnowsIt) {
    struct Entry {
        int province;
        int city;
        QString name;  // as UTF-16 code units, so the check does not depend on the file encoding
    };
    // Several picks are the last city of their province (index 21 of 广东's 22, index 15 of 甘肃's
    // 16), so they also pin the list lengths. The same escapes appear under two provinces (16 and
    // 23, 17 and 22), so each name is checked by its index.
    const Entry entries[] = {
        {0, 0, QString::fromUtf16(u"\u5317\u4eac")},               // 北京
        {0, 10, QString::fromUtf16(u"\u4e30\u53f0")},              // 丰台
        {4, 12, QString::fromUtf16(u"\u5df4\u5f66\u6dd6\u5c14")},  // 巴彦淖尔
        {11, 16, QString::fromUtf16(u"\u6beb\u5dde")},             // 毫州
        {16, 3, QString::fromUtf16(u"\u54b8\u5b81")},              // 咸宁 (湖北)
        {17, 9, QString::fromUtf16(u"\u6b66\u7f54")},              // 武罔
        {17, 10, QString::fromUtf16(u"\u9042\u5b81")},             // 遂宁 (湖南)
        {18, 21, QString::fromUtf16(u"\u9633\u6c5f")},             // 阳江
        {22, 5, QString::fromUtf16(u"\u51c9\u5c71\u5f5d\u65cf")},  // 凉山彝族
        {22, 11, QString::fromUtf16(u"\u9042\u5b81")},             // 遂宁 (四川)
        {23, 8, QString::fromUtf16(u"\u54b8\u5b81")},              // 咸宁 (贵州)
        {24, 6, QString::fromUtf16(u"\u90b5\u901a")},              // 邵通
        {24, 7, QString::fromUtf16(u"\u5927\u7406\u5e02")},        // 大理市
        {27, 15,
         QString::fromUtf16(u"\u7518\u5357\u85cf\u65cf\u81ea\u6cbb\u5dde")},  // 甘南藏族自治州
        {28, 1, QString::fromUtf16(u"\u5fb7\u4ee4\u54c8\u5e02")},             // 德令哈市
        {30, 15, QString::fromUtf16(u"\u660c\u5409")},                        // 昌吉
        {33, 0, QString::fromUtf16(u"\u6fb3\u95e8")},                         // 澳门
    };
    for (const Entry& e : entries) {
        const QStringList cities = ProvinceCityTable::citiesOf(e.province);
        // Checked before at() so that an index past the end fails this entry instead of reading
        // outside the list.
        ASSERT_GT(cities.size(), e.city) << e.province;
        // Comparing UTF-8 bytes requires the exact code points, so a similar-looking but different
        // character fails.
        EXPECT_EQ(cities.at(e.city).toUtf8(), e.name.toUtf8()) << e.province << "/" << e.city;
    }
    // Joining with '|' checks all eleven 北京 entries and their order in a single comparison.
    EXPECT_EQ(ProvinceCityTable::citiesOf(0).join(QLatin1Char('|')),
              QStringLiteral("北京|房山|通州|顺义|昌平|延庆|怀柔|密云|平谷|大兴|丰台"));
    EXPECT_EQ(ProvinceCityTable::citiesOf(14).join(QLatin1Char('|')),
              QStringLiteral("青岛|烟台|威海|日照"));
}

TEST(ProvinceCityTableTest, ProvincesOfTheirOwnNameAndIndexesOutsideTheTable) {
    // Each of these names is a province whose city list also contains the same name.
    for (const char* name : {"北京", "天津", "吉林", "上海", "重庆", "香港", "澳门"}) {
        // indexOf gives -1 for a name that is not in the list, and the assertion stops before
        // citiesOf is called with it.
        const int index = int(ProvinceCityTable::provinceNames().indexOf(QString::fromUtf8(name)));
        ASSERT_GE(index, 0) << name;
        EXPECT_TRUE(ProvinceCityTable::citiesOf(index).contains(QString::fromUtf8(name))) << name;
    }
    // Indexes below 0, or at ProvinceCount and above, yield an empty list rather than an error.
    EXPECT_TRUE(ProvinceCityTable::citiesOf(-1).isEmpty());
    EXPECT_TRUE(ProvinceCityTable::citiesOf(34).isEmpty());
}

}  // namespace
