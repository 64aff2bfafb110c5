/*
 * Helpers for the search that hold no widgets: they check typed keywords, filter keys for the
 * search box, build the bar's label texts, map a mode to a search way, and compute the heights the
 * search panel and the list share.
 */
#include "gui/board/SearchRules.h"

#include "core/GlobalValUtil.h"
#include "gui/board/BoardViews.h"

SearchRules::Check SearchRules::Validate(const QString& typed, GlobalValUtil& globals,
                                         QString& text) {
    text = typed.trimmed();
    if (text.isEmpty())
        return Check::Empty;
    if (!GlobalValUtil::CheckForbiddenChars(text))
        return Check::Forbidden;
    // The keys are set from the untrimmed input, while the checks above and the returned text use
    // the trimmed one.
    if (!globals.SetKeys(typed))
        return Check::TooMany;
    return Check::Ok;
}

QString SearchRules::MessageFor(Check check) {
    switch (check) {
        case Check::Empty:
            return QStringLiteral(u"搜索关键字不能为空");
        case Check::Forbidden:
            return QStringLiteral(u"关键字只能是汉字、数字、英文字母、逗号、空格");
        case Check::TooMany:
            return QStringLiteral(u"单组关键字最长11个字符，最多8组关键字");
        case Check::Ok:
            break;
    }
    return QString();
}

bool SearchRules::IsDroppedKey(QChar ch) {
    const char16_t c = ch.unicode();
    // These ranges cover the ASCII punctuation except the comma (44); digits, letters and the
    // space fall outside them.
    if ((c >= 33 && c <= 43) || (c >= 45 && c <= 47) || (c >= 58 && c <= 64) ||
        (c >= 91 && c <= 96) || (c >= 123 && c <= 126))
        return true;
    // A fixed set of single code points outside ASCII is dropped as well; any other character
    // passes.
    switch (c) {
        case 0x00B7:
        case 0x2014:
        case 0x2018:
        case 0x2019:
        case 0x201B:
        case 0x201C:
        case 0x2026:
        case 0x3001:
        case 0x3002:
        case 0x300A:
        case 0x3010:
        case 0x3011:
        case 0xFF01:
        case 0xFF08:
        case 0xFF09:
        case 0xFF1A:
        case 0xFF1B:
        case 0xFF1F:
        case 0xFFE5:
            return true;
        default:
            return false;
    }
}

QString SearchRules::ModeLabel(qint32 mode) {
    return mode != 0 ? QStringLiteral(u"【全组搜索】") : QStringLiteral(u"【单组搜索】");
}

qint32 SearchRules::WayFor(qint32 mode) {
    // A non-zero mode gives way 2 and zero gives way 1, the same split that ModeLabel makes.
    return mode != 0 ? 2 : 1;
}

QString SearchRules::ViewLabel(qint32 viewCode) {
    const QString name =
        viewCode >= 1 && viewCode <= 5 ? BoardViews::ViewName(viewCode) : QString();
    return QStringLiteral(u"在【") + name + QStringLiteral(u"】中");
}

QString SearchRules::KeywordLabel(const QString& keyword) {
    return QStringLiteral(u"关键字 →【") + keyword + QStringLiteral(u"】");
}

int SearchRules::HalfHeight(int messageHeight, int splitterHeight) {
    return (messageHeight - splitterHeight) / 2;
}

int SearchRules::PanelHeight(int messageHeight, int listBarHeight, int splitterHeight,
                             int defaultRowHeight, float ratio) {
    // The panel is cut back so the list keeps a default row plus 5 pixels. Example: height 600,
    // bar 28, splitter 4, row 20 and ratio 0.95 give 570, which leaves 572 - 570 - 4 = -2, so the
    // height becomes 572 - 20 - 4 - 5 = 543.
    int height = int(float(messageHeight) * ratio);
    const int room = messageHeight - listBarHeight;
    if (room - height - splitterHeight < defaultRowHeight + 5)
        height = room - defaultRowHeight - splitterHeight - 5;
    return height;
}

int SearchRules::MaximizedHeight(int listGridHeight, int panelHeight, int defaultRowHeight) {
    return listGridHeight + panelHeight - defaultRowHeight - 5;
}

float SearchRules::Ratio(int panelHeight, int messageHeight) {
    // A message height of zero or less gives 0.5 instead of dividing by zero.
    return messageHeight > 0 ? float(panelHeight) / float(messageHeight) : 0.5f;
}
