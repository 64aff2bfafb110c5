/*
 * Holds the fixed province and city lists as UTF-8 rows and turns them into QStringLists on
 * demand. Each call rebuilds its list from the rows, so nothing is cached and callers get their
 * own lists. A province's position in provinceNames() is the index citiesOf expects.
 */
#include "gui/account/ProvinceCityTable.h"

#include <QList>

namespace {

// One province: its name and its cities in list order, separated by single blanks (no name
// holds a blank).
struct ProvinceRow {
    const char* name;
    const char* cities;
};

// The array is sized by ProvinceCount, so a row beyond the 34th fails to compile. Row order is
// list order, and index 8 has to stay "上海" for DefaultProvinceIndex to hold.
constexpr ProvinceRow kRows[ProvinceCityTable::ProvinceCount] = {
    {"北京", "北京 房山 通州 顺义 昌平 延庆 怀柔 密云 平谷 大兴 丰台"},
    {"天津", "天津"},
    {"河北", "石家庄 保定 张家口 承德 唐山 廊坊 沧州 衡水 邢台 邯郸 秦皇岛 任丘"},
    {"山西", "朔州 太原 大同 阳泉 长治 晋城 临汾 运城 忻州 吕梁 晋中 榆次"},
    {"内蒙古",
     "通辽 呼和浩特 乌海 赤峰 包头 海拉尔 兴安盟 锡盟 乌兰察布 鄂尔多斯 阿拉善盟 呼伦贝尔 "
     "巴彦淖尔"},
    {"辽宁", "沈阳 大连 鞍山 抚顺 本溪 丹东 锦州 营口 阜新 辽阳 铁岭 盘锦 朝阳 葫芦岛"},
    {"吉林", "长春 榆树 延边 四平 通化 白城 辽源 白山 松原 吉林 梅河口"},
    {"黑龙江",
     "哈尔滨 齐齐哈尔 牡丹江 佳木斯 绥化 黑河 伊春 鸡西 大庆 大兴安岭 七台河 双鸭山 鹤岗"},
    {"上海", "上海"},
    {"江苏", "南京 镇江 苏州 南通 扬州 盐城 徐州 淮安 连云港 常州 无锡 常熟 泰州 宿迁"},
    {"浙江", "杭州 湖州 嘉兴 宁波 绍兴 温州 丽水 金华 衢州 台州 舟山"},
    {"安徽",
     "合肥 芜湖 蚌埠 滁州 安庆 六安 黄山 宣城 淮南 宿州 马鞍山 铜陵 淮北 阜阳 池州 巢湖 毫州"},
    {"福建", "福州 厦门 宁德 莆田 泉州 漳州 龙岩 三明 南平"},
    {"江西", "南昌 九江 上饶 抚州 宜春 吉安 赣州 景德镇 萍乡 新余 鹰潭"},
    {"山东", "青岛 烟台 威海 日照"},
    {"河南",
     "郑州 信阳 安阳 新乡 许昌 平顶山 南阳 开封 洛阳 商丘 焦作 鹤壁 漯河 濮阳 周口 三门峡 驻马店 "
     "济源 巩义 新密"},
    {"湖北",
     "武汉 孝感 黄石 咸宁 江陵 荆州 荆门 宜昌 恩施 十堰 襄樊 鄂州 黄冈 仙桃 潜江 天门 随州"},
    {"湖南", "长沙 湘潭 株洲 衡阳 郴州 常德 益阳 娄底 邵阳 武罔 遂宁 岳阳 吉首 怀化 张家界 永州"},
    {"广东",
     "广州 韶关 惠州 梅州 汕头 深圳 珠海 佛山 肇庆 湛江 江门 东莞 中山 台山 清远 潮州 茂名 河源 "
     "揭阳 汕尾 云浮 阳江"},
    {"广西", "南宁 柳州 桂林 梧州 玉林 北海 贺州 河池 百色 来宾 贵港 凭祥 防城 钦州 三江 崇左"},
    {"海南", "海口 三亚 东方"},
    {"重庆", "重庆"},
    {"四川",
     "成都 攀枝花 自贡 绵阳 南充 凉山彝族 宜宾 乐山 都江堰 雅安 泸州 遂宁 马尔康 巴中 达州 广安 "
     "德阳 资阳 内江 康定 广元"},
    {"贵州", "贵阳 遵义 安顺 都匀 六盘水 赤水 铜仁 毕节 咸宁 福泉 凯里 荔波 兴义"},
    {"云南",
     "昆明 曲靖 楚雄 思茅 迪庆 丽江 邵通 大理市 保山 红河 西双版纳 德宏 临沧 文山 玉溪 怒江"},
    {"西藏", "拉萨 山南 日喀则 那曲 林芝 八宿 昌都 阿里"},
    {"陕西", "西安 延安 榆林 铜川 渭南 宝鸡 咸阳 汉中 商州 安康 神木"},
    {"甘肃",
     "兰州 嘉峪关 金昌 白银 天水 合作 敦煌 酒泉 张掖 武威 庆阳 平凉 定西 陇南 临夏回族自治州 "
     "甘南藏族自治州"},
    {"青海", "西宁 德令哈市 海晏 平安 同仁 共和 玛沁 玉树 格尔木"},
    {"宁夏", "银川 石嘴山 吴忠 固原 中卫"},
    {"新疆",
     "乌鲁木齐 塔城市 阿勒泰 克拉玛依 吐鲁番 博乐市 哈密市 库尔勒 阿克苏 阿图什 和田 奎屯 伊犁 "
     "喀什 石河子 昌吉"},
    {"台湾", "台北 基隆 新竹 台中 嘉义 台南 高雄 金门 连江"},
    {"香港", "香港"},
    {"澳门", "澳门"},
};

}  // namespace

QStringList ProvinceCityTable::provinceNames() {
    QStringList names;
    for (const ProvinceRow& row : kRows)
        names.append(QString::fromUtf8(row.name));
    return names;
}

QStringList ProvinceCityTable::citiesOf(int index) {
    // Any index outside 0 to 33 returns an empty list before the table is touched.
    if (index < 0 || index >= ProvinceCount)
        return {};
    // Splitting on single blanks gives one entry per city, e.g. index 1 gives ["天津"] and index 8
    // gives ["上海"].
    return QString::fromUtf8(kRows[index].cities).split(QLatin1Char(' '));
}

// Splits every province again on each call; a name listed under two provinces counts once per
// province.
int ProvinceCityTable::cityCount() {
    int count = 0;
    for (int i = 0; i < ProvinceCount; ++i)
        count += int(citiesOf(i).size());
    return count;
}
