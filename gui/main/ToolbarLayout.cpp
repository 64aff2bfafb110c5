/*
 * Picks the toolbar's measurements from the screen width, and gives each button caption a short
 * spaced form for narrow screens. Widths above 1152 keep the designed layout, and three bands
 * below it each set the font, the widths and the gaps.
 */
#include "gui/main/ToolbarLayout.h"

#include <QHash>

ToolbarLayout ToolbarLayout::forScreenWidth(int width) {
    ToolbarLayout layout;
    // Above 1152 the default-constructed layout comes back, with designed true and every measure
    // 0, so the toolbar keeps its designed look.
    if (width > 1152)
        return layout;
    layout.designed = false;
    // Each band includes its upper edge: 800 falls in the narrowest band, 801 and 1024 in the
    // middle one, and 1025 in the widest reduced one.
    if (width <= 800) {
        layout.fontSize = 8;
        // Only this band sets shortCaptions; the other bands keep the default false.
        layout.shortCaptions = true;
        layout.labelWidth = 36;
        layout.boxWidth = 149;
        layout.buttonWidth = 34;
        layout.queryUserWidth = 58;
        layout.keyManageWidth = 74;
        layout.firstLeft = 6;
        layout.gap = 4;
        layout.categoryGap = 22;
    } else if (width <= 1024) {
        layout.fontSize = 10;
        layout.labelWidth = 43;
        layout.boxWidth = 152;
        layout.buttonWidth = 66;
        layout.queryUserWidth = 66;
        layout.keyManageWidth = 80;
        layout.firstLeft = 2;
        layout.gap = 2;
        layout.categoryGap = 22;
    } else {
        layout.fontSize = 11;
        // The widest reduced band keeps the designed label, box and button widths and differs only
        // in the font, the manage width and the gaps set here.
        layout.labelWidth = kDesignedLabelWidth;
        layout.boxWidth = kDesignedBoxWidth;
        layout.buttonWidth = kDesignedButtonWidth;
        layout.queryUserWidth = kDesignedButtonWidth;
        layout.keyManageWidth = 80;
        layout.firstLeft = 2;
        layout.gap = 2;
        layout.categoryGap = 40;
    }
    return layout;
}

QString ToolbarLayout::shortCaption(const QString& caption) {
    // "铁路信息" is not shortened by design; it gets the same two-character form as its
    // neighbours so the row keeps one look.
    static const QHash<QString, QString> table = {
        {QStringLiteral("搜索"), QStringLiteral("单 搜")},
        {QStringLiteral("串搜"), QStringLiteral("全 搜")},
        {QStringLiteral("全部信息"), QStringLiteral("全 部")},
        {QStringLiteral("拼箱信息"), QStringLiteral("拼 箱")},
        {QStringLiteral("散货信息"), QStringLiteral("散 货")},
        {QStringLiteral("铁路信息"), QStringLiteral("铁 路")},
        {QStringLiteral("车聘信息"), QStringLiteral("车 聘")},
        {QStringLiteral("我的信息"), QStringLiteral("我 的")},
    };
    // A caption with no entry comes back unchanged, because value() falls back to the caption
    // itself.
    return table.value(caption, caption);
}
