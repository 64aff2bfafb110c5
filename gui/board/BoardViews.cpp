/*
 * Holds the widget-free rules behind the board's message views: view codes map to captions and
 * list-bar texts, a double click on a grid column maps to an action, and grid rows map to and from
 * a BufQueue's buffered messages under that queue's lock. The functions are static and keep no
 * state, so callers may use them in any order.
 */
#include "gui/board/BoardViews.h"

#include "webapi/BufQueue.h"

#include <algorithm>
#include <mutex>

QString BoardViews::ViewName(qint32 viewCode) {
    static const struct {
        qint32 code;
        const char* name;
    } names[] = {
        {ViewAll, "全部信息"},     {ViewBox, "拼箱信息"},       {ViewGoods, "散货信息"},
        {ViewRailway, "铁路信息"}, {ViewRecruit, "车聘信息"},   {ViewBlankBox, "飞箱信息"},
        {ViewSelf, "我的信息"},    {ViewBlankSelf, "我的飞箱"},
    };
    // Linear scan over the eight known codes; an unknown code falls through to the empty string.
    for (const auto& view : names) {
        if (view.code == viewCode)
            return QString::fromUtf8(view.name);
    }
    return QString();
}

QString BoardViews::DblClickText(qint32 viewCode) {
    if (viewCode == ViewAll || viewCode == ViewBlankBox)
        return QStringLiteral(u"双击信息可以看到更多资料");
    return QStringLiteral(u"重复信息已合并为最新一条");
}

bool BoardViews::IsOwnView(qint32 viewCode) {
    return viewCode == ViewSelf || viewCode == ViewBlankSelf;
}

QString BoardViews::CountLabel(qint32 total, qint32 topRow) {
    QString text = QStringLiteral(u"共 ") + QString::number(total) + QStringLiteral(u" 条信息");
    if (topRow > 0)
        text += QStringLiteral(u"，当前显示内容的上面有 ") + QString::number(topRow) +
                QStringLiteral(u"条信息");
    return text;
}

BoardViews::CellAction BoardViews::ActionFor(int col, qint32 viewCode) {
    const bool own = IsOwnView(viewCode);
    // Only columns 1 to 3 act. In the own views (21, 22), columns 2 and 3 change the member's
    // message; in other views they open a chat or the verified notice.
    switch (col) {
        case 1:
            return CellAction::ShowDetail;
        case 2:
            return own ? CellAction::Deal : CellAction::ChatWithPoster;
        case 3:
            return own ? CellAction::Delete : CellAction::VerifiedNotice;
        default:
            return CellAction::None;
    }
}

qint32 BoardViews::UpdateTypeFor(qint32 viewCode) {
    return viewCode == ViewBlankBox || viewCode == ViewBlankSelf ? 10 : 0;
}

QString BoardViews::ConfirmStatusText(int action) {
    return action == 1 ? QStringLiteral(u"确定要成交吗? \n") : QStringLiteral(u"确定要删除吗? \n");
}

QString BoardViews::StatusLockedText() {
    return QStringLiteral(u"已经是成交或删除状态");
}

QString BoardViews::VerifiedNoticeText(qint32 isauth) {
    if (isauth != 0)
        return QStringLiteral(
            u"发布此信息的会员为验证会员，其经营地址、联系方式及身份证已验证，"
            u"建议您优先与验证会员交易。");
    return QStringLiteral(u"发布此信息的会员资料还未验证，交易请慎行！");
}

std::optional<postinfo2_tag> BoardViews::RowForSelection(int row, const BufQueue& view) {
    if (row < 0)
        return std::nullopt;
    std::lock_guard guard(view.lock);
    // Grid row to buffer index. For example, row 5 with newOnTop 2 and TopRow 10 gives offset -3,
    // which is outside the buffer, so nothing is returned.
    const qint64 offset = qint64(row) + view.newOnTop - view.TopRow;
    if (view.TopRow == -1 || offset < 0 || offset >= view.plist.size())
        return std::nullopt;
    return *view.plist.at(qsizetype(offset));
}

int BoardViews::RowOfId(qint32 id, const BufQueue& view, int fallback) {
    std::lock_guard guard(view.lock);
    if (view.TopRow == -1)
        return fallback;
    // Only the first realCount entries are searched, capped by the list's size. The return
    // reverses RowForSelection's offset to turn index i back into a grid row.
    const int count = std::min<int>(view.realCount, int(view.plist.size()));
    for (int i = 0; i < count; ++i) {
        if (view.plist.at(i)->id == id)
            return view.TopRow + i - view.newOnTop;
    }
    return fallback;
}

bool BoardViews::SelectionNeedsTopRow(int selectedRow, int topRow) {
    // With kSelectionReach 30 and topRow 100, rows 100 to 130 keep the selection, while row 131 or
    // 99 moves it to the top row.
    const int below = selectedRow - topRow;
    return below > kSelectionReach || below < 0;
}

int BoardViews::ScrollIntervalMs(qint32 scrollTimeout) {
    // A scrollTimeout of zero or less falls back to 300000 ms.
    return scrollTimeout > 0 ? scrollTimeout * 1000 : kDefaultScrollMs;
}

QString BoardViews::ServiceSilentText(const QDateTime& since) {
    return QStringLiteral(u"服务器无响应（自 ") + since.toString(QStringLiteral("HH:mm")) +
           QStringLiteral(u" 起）");
}
