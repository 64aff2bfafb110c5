#pragma once

#include <QString>

// How the toolbar fits a screen of a given width: font size, captions, widths and distances of
// its controls. Widget-free; the toolbar applies one of them, from the designed layout to the
// narrowest, each time its width changes.
struct ToolbarLayout {
    bool designed = true;  // wide screens: the designed layout stays as it is
    int fontSize = 0;      // 0: the designed size
    bool shortCaptions = false;
    // Widths: label "关键字", search box, the ordinary buttons, "查询用户", "关键字管理".
    int labelWidth = 0;
    int boxWidth = 0;
    int buttonWidth = 0;
    int queryUserWidth = 0;
    int keyManageWidth = 0;
    // Distances: left of the label, gap between controls, gap before "全部信息".
    int firstLeft = 0;
    int gap = 0;
    int categoryGap = 0;

    static ToolbarLayout forScreenWidth(int width);

    // The designed widths of the label "关键字", the search box and the ordinary buttons.
    static constexpr int kDesignedLabelWidth = 43;
    static constexpr int kDesignedBoxWidth = 249;
    static constexpr int kDesignedButtonWidth = 66;

    // The caption a button shows on narrow screens; the designed caption when it has no short
    // form.
    static QString shortCaption(const QString& caption);
};
