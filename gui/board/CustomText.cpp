#include "gui/board/CustomText.h"

#include "core/GlobalValUtil.h"
#include "gui/board/FontTextMeasure.h"
#include "gui/board/TColor.h"
#include "gui/board/TextMeasure.h"

#include <QColor>
#include <QFontMetrics>
#include <QPainter>
#include <QTextBoundaryFinder>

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

// Where a line may break in the text (Unicode line breaking: after a blank, between Chinese
// characters, never inside a number, a time or a Latin word), its end included.
QList<qsizetype> lineBreaks(const QString& text) {
    QList<qsizetype> breaks;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
        breaks.append(at);
    return breaks;
}

// The end of the longest piece from `start` that fits from x into `width` and ends at one of
// the breaks; `start` when none does. `advance` holds the x after each character.
qsizetype fitAtBreak(const QList<qsizetype>& breaks, const QList<int>& advance, qsizetype start,
                     int x, int width) {
    qsizetype best = start;
    for (const qsizetype at : breaks) {
        if (at <= start)
            continue;
        if (x + advance[at] - advance[start] > width)
            break;
        best = at;
    }
    return best;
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
    // The gap after the last segment can reach the column's edge and open a line that nothing
    // is placed on: the row ends with the line of its last run.
    const int lastLine =
        mItems.isEmpty() || mLineHeight <= 0 ? 0 : (mItems.constLast().y - mPadding) / mLineHeight;
    mLine = std::min(mLine, lastLine);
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
    return AddItem(SetItem(mPost.showContent, contentStyle(), mColor, Segment::BetweenWords), x,
                   mSegmentGap);
}

void CustomText::FindKeys(const GlobalValUtil& keys) {
    mKeys.clear();
    keys.FindKeyPositions(mPost.showContent.toLower(), mKeys);
    std::sort(mKeys.begin(), mKeys.end(),
              [](const SearchKey& a, const SearchKey& b) { return a.startPos < b.startPos; });
}

int CustomText::LayoutContentWithKeys(int x) {
    // One segment in several colours: a line breaks between the text's words, never at the
    // edge of a hit that sits inside a word.
    Segment segment = SetItem(mPost.showContent, contentStyle(), mColor, Segment::BetweenWords);
    segment.spans.clear();
    const auto length = qint32(segment.text.size());
    qint32 prev = 0;
    for (const SearchKey& key : std::as_const(mKeys)) {
        // Lower-casing can change a text's length, and first occurrences of two keywords can
        // overlap: keep every hit inside the text and after the one before it.
        const qint32 start = std::max(key.startPos, prev + 1);
        const qint32 end = std::min(key.endPos, length);
        if (start > end)
            continue;
        if (start - 1 > prev)
            segment.spans.append({prev, start - 1, mColor});
        segment.spans.append({start - 1, end, mKeyWordColor});
        prev = end;
    }
    if (prev != length)
        segment.spans.append({prev, length, mColor});
    return AddItem(segment, x, mSegmentGap);
}

int CustomText::LayoutPhoneHint(int x) {
    return AddItem(SetItem(PhoneHintText(), mStyle, mPhoneColor), x, mSegmentGap);
}

int CustomText::LayoutDate(int x) {
    const QString text = QLatin1Char('[') + mPost.showDate + QLatin1Char(']');
    return AddItem(SetItem(text, mStyle, kGray), x, mSegmentGap);
}

CustomText::Segment CustomText::SetItem(const QString& text, int style, int color,
                                        Segment::Breaks breaks) const {
    Segment segment;
    segment.text = text;
    segment.style = style;
    segment.breaks = breaks;
    if (!text.isEmpty())
        segment.spans.append({0, text.size(), color});
    return segment;
}

int CustomText::runWidth(const QString& text, int style) const {
    return mMeasure->width(text, style) + int(charCount(text)) * mWordSpace;
}

int CustomText::appendPiece(const Segment& segment, qsizetype start, qsizetype end, int x,
                            bool cut) {
    int placed = 0;
    for (const Segment::Span& span : segment.spans) {
        const qsizetype from = std::max(span.start, start);
        const qsizetype to = std::min(span.end, end);
        if (from >= to)
            continue;
        DrawItem run;
        run.text = segment.text.mid(from, to - from);
        run.style = segment.style;
        run.color = span.color;
        // A run placed whole keeps its measured width; the spacing is in the next run's x.
        run.width = cut ? runWidth(run.text, run.style) : mMeasure->width(run.text, run.style);
        run.x = x + placed;
        run.y = mLine * mLineHeight + mPadding;
        mItems.append(run);
        placed += cut ? run.width : run.width + int(charCount(run.text)) * mWordSpace;
    }
    return placed;
}

QList<int> CustomText::advances(const QString& text, int style) const {
    QList<int> result(text.size() + 1, 0);
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype end = charEnd(text, i);
        const int next = result[i] + mMeasure->width(text.mid(i, end - i), style) + mWordSpace;
        for (qsizetype k = i + 1; k <= end; ++k)
            result[k] = next;
        i = end;
    }
    return result;
}

int CustomText::AddItem(const Segment& segment, int x, int gap) {
    const QString& text = segment.text;
    const int full = runWidth(text, segment.style);
    if (x + full <= mWidth) {
        return nextStart(x + appendPiece(segment, 0, text.size(), x, false) + gap);
    }
    // Wrapped: each line takes the longest piece that fits and ends where the text may break.
    // A piece that does not fit beside what the line holds already starts the next line; only
    // a piece wider than a whole line is broken inside, between words first, then anywhere.
    // A wrapped line starts at the margin, so what is left must fit the width beside it.
    const QList<int> advance = advances(text, segment.style);
    const QList<qsizetype> breaks = lineBreaks(text);
    qsizetype start = 0;
    bool lineEnded = false;
    while (start < text.size()) {
        lineEnded = false;
        if (x + runWidth(text.mid(start), segment.style) <= mWidth) {
            x += appendPiece(segment, start, text.size(), x, true);
            start = text.size();
            break;
        }
        const bool atMargin = x <= mLeftMargin;
        qsizetype end = start;
        if (segment.breaks == Segment::BetweenWords || atMargin)
            end = fitAtBreak(breaks, advance, start, x, mWidth);
        if (end == start && atMargin) {
            end = start + FitCount(text.mid(start), x, segment.style);
            // A character wider than a whole line still takes a line of its own, so the
            // layout always moves on.
            if (end == start)
                end = charEnd(text, start);
        }
        if (end > start)
            appendPiece(segment, start, end, x, true);
        start = end;
        x = mLeftMargin;
        ++mLine;
        lineEnded = true;
    }
    return nextStart(lineEnded ? x : x + gap);
}

int CustomText::nextStart(int next) {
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
