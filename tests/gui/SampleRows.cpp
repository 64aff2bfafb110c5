/*
 * Builds sample message rows from an index alone by cycling through fixed tables of cities, cargo
 * texts, phones, types and icons, so the same index always gives the same row. fillView copies
 * consecutive rows into a BufQueue while holding its lock. quietAdapter logs kOwnUserId into the
 * globals before it builds an adapter with its threads off.
 */
#include "tests/gui/SampleRows.h"

#include "core/GlobalValUtil.h"
#include "feed/WebdataAdapter.h"
#include "webapi/BufQueue.h"

#include <QStringList>

#include <mutex>

namespace {

const QStringList kFrom = {QStringLiteral(u"上海"), QStringLiteral(u"宁波"),
                           QStringLiteral(u"苏州"), QStringLiteral(u"深圳"),
                           QStringLiteral(u"郑州"), QStringLiteral(u"天津港"),
                           QStringLiteral(u"广州"), QStringLiteral(u"青岛"),
                           QStringLiteral(u"成都"), QStringLiteral(u"武汉")};
const QStringList kTo = {QStringLiteral(u"北京"), QStringLiteral(u"乌鲁木齐"),
                         QStringLiteral(u"重庆"), QStringLiteral(u"西安"),
                         QStringLiteral(u"昆明"), QStringLiteral(u"哈尔滨"),
                         QStringLiteral(u"长沙"), QStringLiteral(u"南宁"),
                         QStringLiteral(u"兰州"), QStringLiteral(u"沈阳")};
const QStringList kCargo = {
    QStringLiteral(u"拼箱 3吨 10方 明天装货"),
    QStringLiteral(u"散货 钢材25吨 求13米平板车"),
    QStringLiteral(u"铁路集装箱 40尺 2个 价格面议"),
    QStringLiteral(u"整车 机械设备 17米5高栏 今天装"),
    QStringLiteral(u"冷链 冻品 9米6冷藏车 回程车优先"),
    QStringLiteral(u"招聘A2驾驶员 跑长途 月薪一万二 包吃住"),
    QStringLiteral(u"飞箱 今晚急走 有货的联系"),
    QStringLiteral(u"轻泡货 30方 找6米8厢车 现金结算 不压车"),
};
const QStringList kPhones = {QStringLiteral(u"13812345678"),   QStringLiteral(u"139-8765-4321"),
                             QStringLiteral(u"021-66668888"),  QStringLiteral(u"18600001111"),
                             QStringLiteral(u"0371-55556666"), QStringLiteral(u"15900002222")};
const qint32 kTypes[] = {1, 2, 3, 2, 1, 4, 10, 1};
const qint32 kTypeIcons[] = {0, 1, 11, 1, 0, 12, 9, 0};

}  // namespace

postinfo2_tag SampleRows::row(qint32 index) {
    postinfo2_tag post;
    // kind picks the cargo text, the type and the type icon together; kTypes and kTypeIcons hold
    // eight entries, like kCargo. The index must not be negative for these remainders to be valid
    // positions.
    const qint32 kind = index % kCargo.size();
    // Ids fall as the index grows: row 0 has 900000 and row 4 has 899996.
    post.id = 900000 - index;
    // Rows 4 and 13, and every ninth row after them, are the member's own. The rest belong to
    // users 1000 to 1036.
    post.userid = index % 9 == 4 ? kOwnUserId : 1000 + index % 37;
    // Index 7 (remainder 7 of 23) gets status 1 and index 11 (remainder 11 of 29) gets status 2. A
    // row that matches both takes 1.
    post.status = index % 23 == 7 ? 1 : (index % 29 == 11 ? 2 : 0);
    post.type = kTypes[kind];
    // The destination changes only every third row, because it is picked with index / 3.
    QString text = kFrom.at(index % kFrom.size()) + QStringLiteral(u"到") +
                   kTo.at((index / 3) % kTo.size()) + QStringLiteral(u" ") + kCargo.at(kind) +
                   QStringLiteral(u" 电话") + kPhones.at(index % kPhones.size());
    if (index % 5 == 2)
        text += QStringLiteral(u"  长期合作 运费月结 可开发票 随时来电咨询 欢迎各位老板货主联系");
    post.content = text;
    post.showContent = text;
    // Counts down from 17:59, one minute per row, and wraps after 1080 rows. Row 4 gives 1075
    // minutes, shown as "17:55", and row 1079 gives "00:00".
    const qint32 minutes = 17 * 60 + 59 - index % (18 * 60);
    post.showDate = (index % 11 == 10 ? QStringLiteral(u"昨天 ") : QString()) +
                    QStringLiteral("%1:%2")
                        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    post.isauth = index % 3 == 0 ? 1 : 0;
    post.typeIcon = kTypeIcons[kind];
    // Own rows get source icon 8 whatever their remainder. Row 3 gets 10, but row 31, also 3
    // modulo 7, is one of the member's own and gets 8.
    post.sourceIcon = post.userid == kOwnUserId ? 8 : (index % 7 == 3 ? 10 : 7);
    post.authIcon = post.isauth == 1 ? 4 : 3;
    return post;
}

void SampleRows::fillView(BufQueue& view, qint32 topRow, qint32 count) {
    std::lock_guard guard(view.lock);
    // Never writes past the view's rowCount(). For example, count 730 on a view whose rowCount()
    // is 200 fills rows 0 to 199 and sets TopRow 0, lastRow 199 and realCount 200.
    const qint32 rows = std::min(count, view.rowCount());
    for (qint32 i = 0; i < rows; ++i)
        *view.rowAt(i) = row(topRow + i);
    view.TopRow = topRow;
    view.lastRow = topRow + rows - 1;
    view.realCount = rows;
}

std::unique_ptr<WebdataAdapter> SampleRows::quietAdapter(GlobalValUtil& globals) {
    userinfo_tag member;
    // The own user id goes into the globals before the adapter is built on them.
    member.userid = kOwnUserId;
    globals.mUserInfo.set(member);
    WebdataAdapter::Options options;
    options.globals = &globals;
    options.startThreads = false;
    return std::make_unique<WebdataAdapter>(options);
}
