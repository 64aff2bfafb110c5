#pragma once

#include "core/SearchKey.h"
#include "gui/board/DrawItem.h"
#include "webapi/postinfo2_tag.h"

#include <QList>
#include <QString>

class GlobalValUtil;
class QFont;
class QPainter;
class QPoint;
class QRect;
class TextMeasure;

// Lays out and paints the text cell of one message row: a status prefix, the message text (the
// search keywords in their colour in the search grid, bold for the member's own messages), the
// phone hint and the publish time, as runs that wrap over as many lines as the column needs.
//
// The layout is widget-free: it measures through a TextMeasure, so tests run it with fixed
// widths. One instance serves every cell; Prepare resets it.
class CustomText {
public:
    // The display settings the layout reads for every cell.
    struct Settings {
        int padding = 6;              // space above the text in a line (and below it)
        int wordSpace = 0;            // letter spacing after every character
        int keyWordColor = 0xFF0000;  // 0x00BBGGRR
        int phoneColor = 0x80;
    };

    static constexpr int kLeftMargin = 4;
    static constexpr int kSegmentGap = 16;
    static constexpr int kRed = 0x0000FF;
    static constexpr int kGray = 0x808080;

    // Resets the painter for one cell. `width` is the text column's width, `baseStyle` and
    // `baseColor` the grid font's style and colour, `memberUserId` the logged-in member's id.
    void Prepare(const postinfo2_tag& post, bool isSearch, int width, const TextMeasure& measure,
                 const Settings& settings, int baseStyle, int baseColor, qint32 memberUserId);
    // Lays out the four segments; `keys` gives the search keywords (search grid only).
    void Layout(const GlobalValUtil* keys);
    // Draws the runs into the cell whose top-left corner is `topLeft`, in `base` with each run's
    // style and colour.
    void Paint(QPainter& painter, const QPoint& topLeft, const QFont& base) const;
    // Draws laid-out runs (this painter's or a kept copy) with `wordSpace` pixels after every
    // character: one call per run, in the font's letter spacing.
    static void PaintItems(QPainter& painter, const QPoint& topLeft, const QFont& base,
                           const QList<DrawItem>& items, int wordSpace);

    const QList<DrawItem>& Items() const { return mItems; }
    const QList<SearchKey>& Keys() const { return mKeys; }
    int LineCount() const { return mLine + 1; }
    int LineHeight() const { return mLineHeight; }
    // The row's height: every line the layout used.
    int RowHeight() const { return LineCount() * mLineHeight; }

    static QString StatusText(qint32 status);
    static QString PhoneHintText();

private:
    // A run of the row's text in one style, some of its characters in their own colours, and
    // where it may be broken across lines.
    struct Segment {
        struct Span {
            qsizetype start = 0;  // [start, end) of the text
            qsizetype end = 0;
            int color = 0;
        };
        // A caption (the status, the phone hint, the time) is kept whole: it moves to the next
        // line as one, and breaks only when no line can hold it. A message breaks between words.
        enum Breaks { Whole, BetweenWords };
        QString text;
        int style = 0;
        QList<Span> spans;
        Breaks breaks = BetweenWords;
    };

    int LayoutStatus(int x);
    int LayoutContent(int x);
    void FindKeys(const GlobalValUtil& keys);
    int LayoutContentWithKeys(int x);
    int LayoutPhoneHint(int x);
    int LayoutDate(int x);
    Segment SetItem(const QString& text, int style, int color,
                    Segment::Breaks breaks = Segment::Whole) const;
    int AddItem(const Segment& segment, int x, int gap);
    // The start of the next segment: a new line when `next` reaches the column's edge.
    int nextStart(int next);
    // Places the characters [start, end) of the segment at x on the current line, one run per
    // colour; their width. `cut`: a piece of a wrapped segment (its widths hold the spacing).
    int appendPiece(const Segment& segment, qsizetype start, qsizetype end, int x, bool cut);
    // The x after each character of the text from its start at 0, letter spacing included
    // (index i: the first i UTF-16 units).
    QList<int> advances(const QString& text, int style) const;
    int FitCount(const QString& text, int x, int style) const;
    int runWidth(const QString& text, int style) const;
    int contentStyle() const;

    const TextMeasure* mMeasure = nullptr;
    postinfo2_tag mPost;
    bool mIsSearch = false;
    int mWidth = 0;
    int mLineHeight = 0;
    int mLeftMargin = kLeftMargin;
    int mPadding = 6;
    int mSegmentGap = kSegmentGap;
    int mWordSpace = 0;
    int mLine = 0;
    int mStyle = 0;
    int mColor = 0;
    int mKeyWordColor = 0xFF0000;
    int mPhoneColor = 0x80;
    qint32 mMemberUserId = -1;
    QList<DrawItem> mItems;
    QList<SearchKey> mKeys;
};
