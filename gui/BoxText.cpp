#include "gui/BoxText.h"

#include <QFontMetrics>
#include <QList>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <optional>
#include <tuple>

namespace {

// The places a line may break (positions in the paragraph), its end included.
QList<int> breakPlaces(const QString& paragraph) {
    QList<int> places;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, paragraph);
    while (finder.toNextBoundary() > 0)
        places.append(finder.position());
    if (places.isEmpty() || places.last() != paragraph.size())
        places.append(paragraph.size());
    return places;
}

// A line as it shows: the blanks it ends with take no room.
QString shownLine(const QString& paragraph, int from, int to) {
    QString line = paragraph.mid(from, to - from);
    while (!line.isEmpty() && line.back().isSpace())
        line.chop(1);
    return line;
}

// Whether a break at `place` falls after punctuation or a blank (or at the end), and so splits
// no word: between two characters of a Chinese run the break cuts a word in two ("商业/道德").
bool atPunctuation(const QString& paragraph, int place) {
    if (place >= paragraph.size())
        return true;
    const QChar before = paragraph.at(place - 1);
    return before.isPunct() || before.isSpace() || before.isSymbol();
}

// The ends of the lines, chosen among the break places: every line at most `width` wide (a
// piece between two places that is wider still gets a line of its own), as few breaks inside
// words as the width allows, then as few lines, then lines as equal in width as can be (the
// least sum of squared room left), so no line holds just the last characters of a sentence.
QList<int> bestLines(const QFontMetrics& metrics, const QString& paragraph,
                     const QList<int>& places, int width) {
    struct Cost {
        int wordBreaks = 0;
        int lines = 0;
        qint64 slack = 0;
        bool operator<(const Cost& other) const {
            return std::tie(wordBreaks, lines, slack) <
                   std::tie(other.wordBreaks, other.lines, other.slack);
        }
    };
    const qsizetype count = places.size();
    // best[i]: the paragraph up to places[i - 1] (0: nothing yet); from[i] its last line's start.
    QList<std::optional<Cost>> best(count + 1);
    QList<qsizetype> from(count + 1, 0);
    best[0] = Cost{};
    for (qsizetype i = 0; i < count; ++i) {
        if (!best[i])
            continue;
        const int start = i == 0 ? 0 : places[i - 1];
        for (qsizetype j = i; j < count; ++j) {
            const int lineWidth = metrics.horizontalAdvance(shownLine(paragraph, start, places[j]));
            if (lineWidth > width && j > i)
                break;
            Cost cost = *best[i];
            cost.lines += 1;
            cost.wordBreaks += atPunctuation(paragraph, places[j]) ? 0 : 1;
            const qint64 room = std::max(0, width - lineWidth);
            cost.slack += room * room;
            if (!best[j + 1] || cost < *best[j + 1]) {
                best[j + 1] = cost;
                from[j + 1] = i;
            }
        }
    }
    QList<int> ends;
    for (qsizetype at = count; at > 0; at = from[at])
        ends.prepend(places[at - 1]);
    return ends;
}

QString balancedParagraph(const QString& paragraph, const QFontMetrics& metrics, int width) {
    if (width <= 0 || metrics.horizontalAdvance(paragraph) <= width)
        return paragraph;
    QStringList lines;
    int start = 0;
    for (int end : bestLines(metrics, paragraph, breakPlaces(paragraph), width)) {
        lines.append(shownLine(paragraph, start, end));
        start = end;
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

namespace BoxText {

QString balanced(const QString& text, const QFontMetrics& metrics, int width) {
    QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (QString& paragraph : paragraphs)
        paragraph = balancedParagraph(paragraph, metrics, width);
    return paragraphs.join(QLatin1Char('\n'));
}

}  // namespace BoxText
