#pragma once

#include <QString>

class GlobalValUtil;

// The rules of the main window's search bar and search panel that need no widget: checking what
// was typed, the characters the search box drops, the panel's labels and its size.
class SearchRules {
public:
    enum class Check { Ok, Empty, Forbidden, TooMany };

    // Trims `typed`; checks it for forbidden characters and, through SetKeys, for the keyword
    // limits. `text` receives the trimmed text. On TooMany the keywords already hold the
    // rejected groups (as SetKeys leaves them).
    static Check Validate(const QString& typed, GlobalValUtil& globals, QString& text);
    // The message box text of a failed check.
    static QString MessageFor(Check check);
    // A character typed into the search box that the box drops.
    static bool IsDroppedKey(QChar ch);
    // "【单组搜索】" for mode 0, "【全组搜索】" otherwise; the way sent: 1 or 2.
    static QString ModeLabel(qint32 mode);
    static qint32 WayFor(qint32 mode);
    // "在【<view name>】中" (no name outside the views 1 to 5) and "关键字 →【<keyword>】".
    static QString ViewLabel(qint32 viewCode);
    static QString KeywordLabel(const QString& keyword);

    // The panel's height at the first layout: half the message panel without the splitter.
    static int HalfHeight(int messageHeight, int splitterHeight);
    // The panel's height for the stored ratio, leaving the list grid one row and 5 pixels.
    static int PanelHeight(int messageHeight, int listBarHeight, int splitterHeight,
                           int defaultRowHeight, float ratio);
    // The maximized panel's height: everything but one list row and 5 pixels.
    static int MaximizedHeight(int listGridHeight, int panelHeight, int defaultRowHeight);
    static float Ratio(int panelHeight, int messageHeight);
};
