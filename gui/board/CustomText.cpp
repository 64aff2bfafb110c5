#include "gui/board/CustomText.h"

#include "core/GlobalValUtil.h"
#include "gui/board/FontTextMeasure.h"
#include "gui/board/TColor.h"
#include "gui/board/TextMeasure.h"

#include <QColor>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {

// The end of the character starting at `i`: a surrogate pair is one character, so wrapping
// never cuts it in two.
qsizetype charEnd(const QString& text, qsizetype i) {
    if (i + 1 < text.size() && text.at(i).isHighSurrogate() && text.at(i + 1).isLowSurrogate())
        return i + 2;
    return i + 1;
}

qsizetype charCount(const QString& text) {
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); i = charEnd(text, i))
        ++count;
    return count;
}

}  // namespace

QString CustomText::StatusText(qint32 status) {
    if (status == 1)
        return QStringLiteral(u"[信息已成交]");
    if (status == 2)
        return QStringLiteral(u"[信息已删除]");
    return QString();
}

QString CustomText::PhoneHintText() {
    return QStringLiteral(u"双击查看电话");
}

void CustomText::Prepare(const postinfo2_tag& post, bool isSearch, int width,
                         const TextMeasure& measure, const Settings& settings, int baseStyle,
                         int baseColor, qint32 memberUserId) {
    mItems.clear();
    mKeys.clear();
    mLine = 0;
    mMeasure = &measure;
    mPost = post;
    mIsSearch = isSearch;
    mWidth = width;
    mPadding = settings.padding;
    mWordSpace = settings.wordSpace;
    mKeyWordColor = settings.keyWordColor;
    mPhoneColor = settings.phoneColor;
    mLineHeight = measure.lineHeight() + 2 * mPadding;
    mStyle = baseStyle;
    mColor = baseColor;
    mMemberUserId = memberUserId;
}

void CustomText::Layout(const GlobalValUtil* keys) {
    int x = mLeftMargin;
    x = LayoutStatus(x);
    if (mIsSearch && keys)
        FindKeys(*keys);
    x = mKeys.isEmpty() ? LayoutContent(x) : LayoutContentWithKeys(x);
    x = LayoutPhoneHint(x);
    LayoutDate(x);
}

int CustomText::LayoutStatus(int x) {
    if (mPost.status == 0)
        return x;
    return AddItem(SetItem(StatusText(mPost.status), mStyle, kRed), x, mSegmentGap);
}

int CustomText::contentStyle() const {
    return mPost.userid == mMemberUserId ? int(TextMeasure::Bold) : mStyle;
}

int CustomText::LayoutContent(int x) {
    return AddItem(SetItem(mPost.showContent, contentStyle(), mColor), x, mSegmentGap);
}

void CustomText::FindKeys(const GlobalValUtil& keys) {
    mKeys.clear();
    keys.FindKeyPositions(mPost.showContent.toLower(), mKeys);
    std::sort(mKeys.begin(), mKeys.end(),
              [](const SearchKey& a, const SearchKey& b) { return a.startPos < b.startPos; });
}

int CustomText::LayoutContentWithKeys(int x) {
    const QString& text = mPost.showContent;
    const auto length = qint32(text.size());
    const int style = contentStyle();
    qint32 prev = 0;
    int gap = 0;
    for (const SearchKey& key : std::as_const(mKeys)) {
        // Lower-casing can change a text's length, and first occurrences of two keywords can
        // overlap: keep every hit inside the text and after the one before it.
        const qint32 start = std::max(key.startPos, prev + 1);
        const qint32 end = std::min(key.endPos, length);
        if (start > end)
            continue;
        if (start != 1)
            x = AddItem(SetItem(text.mid(prev, start - 1 - prev), style, mColor), x, gap);
        gap = end == length ? mSegmentGap : 0;
        x = AddItem(SetItem(text.mid(start - 1, end - start + 1), style, mKeyWordColor), x, gap);
        prev = end;
    }
    if (prev != length)
        x = AddItem(SetItem(text.mid(prev), style, mColor), x, mSegmentGap);
    return x;
}

int CustomText::LayoutPhoneHint(int x) {
    return AddItem(SetItem(PhoneHintText(), mStyle, mPhoneColor), x, mSegmentGap);
}

int CustomText::LayoutDate(int x) {
    const QString text = QLatin1Char('[') + mPost.showDate + QLatin1Char(']');
    return AddItem(SetItem(text, mStyle, kGray), x, mSegmentGap);
}

DrawItem CustomText::SetItem(const QString& text, int style, int color) const {
    DrawItem item;
    item.text = text;
    item.width = mMeasure->width(text, style);
    item.style = style;
    item.color = color;
    return item;
}

int CustomText::runWidth(const QString& text, int style) const {
    return mMeasure->width(text, style) + int(charCount(text)) * mWordSpace;
}

int CustomText::appendPiece(const DrawItem& item, const QString& piece, int x) {
    DrawItem run = item;
    run.text = piece;
    run.width = runWidth(piece, item.style);
    run.x = x;
    run.y = mLine * mLineHeight + mPadding;
    mItems.append(run);
    return run.width;
}

int CustomText::AddItem(DrawItem item, int x, int gap) {
    const int full = int(charCount(item.text)) * mWordSpace + item.width;
    int next = 0;
    if (x + full <= mWidth) {
        item.x = x;
        item.y = mLine * mLineHeight + mPadding;
        if (!item.text.isEmpty())
            mItems.append(item);
        next = x + full + gap;
    } else {
        int placed = 0;
        QString rest = item.text;
        bool first = true;
        // A wrapped line starts at the margin, so what is left must fit the width beside it;
        // measured against the whole width it could run past the cell's edge.
        while (!rest.isEmpty() &&
               (first ? x + full > mWidth : full - placed > mWidth - mLeftMargin)) {
            first = false;
            qsizetype count = FitCount(rest, x, item.style);
            // A character wider than a whole line still takes a line of its own, so the layout
            // always moves on.
            if (count == 0 && x <= mLeftMargin)
                count = charEnd(rest, 0);
            const QString piece = rest.left(count);
            rest.remove(0, count);
            if (!piece.isEmpty())
                placed += appendPiece(item, piece, x);
            x = mLeftMargin;
            ++mLine;
        }
        next = x;
        if (!rest.isEmpty())
            next = mLeftMargin + appendPiece(item, rest, mLeftMargin) + gap;
    }
    if (next >= mWidth) {
        next = mLeftMargin;
        ++mLine;
    }
    return next;
}

int CustomText::FitCount(const QString& text, int x, int style) const {
    int running = x;
    qsizetype i = 0;
    qsizetype lastStart = 0;
    while (i < text.size() && running < mWidth) {
        const qsizetype end = charEnd(text, i);
        running += mMeasure->width(text.mid(i, end - i), style) + mWordSpace;
        lastStart = i;
        i = end;
    }
    if (running > mWidth)
        i = lastStart;
    return int(i);
}

void CustomText::Paint(QPainter& painter, const QPoint& topLeft, const QFont& base) const {
    PaintItems(painter, topLeft, base, mItems, mWordSpace);
}

void CustomText::PaintItems(QPainter& painter, const QPoint& topLeft, const QFont& base,
                            const QList<DrawItem>& items, int wordSpace) {
    // A row uses one or two styles: their fonts and ascents are made once per cell.
    int lastStyle = -1;
    int ascent = 0;
    for (const DrawItem& item : items) {
        if (item.style != lastStyle) {
            QFont font = FontTextMeasure::styledFont(base, item.style);
            if (wordSpace != 0)
                font.setLetterSpacing(QFont::AbsoluteSpacing, wordSpace);
            painter.setFont(font);
            ascent = QFontMetrics(font).ascent();
            lastStyle = item.style;
        }
        painter.setPen(TColor::toQColor(item.color));
        painter.drawText(topLeft.x() + item.x, topLeft.y() + item.y + ascent, item.text);
    }
}
