#include "gui/BoxText.h"

#include <QFontMetrics>
#include <QList>
#include <QStringList>
#include <QTextBoundaryFinder>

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
int lineWidth(const QFontMetrics& metrics, const QString& paragraph, int from, int to) {
    QString line = paragraph.mid(from, to - from);
    while (!line.isEmpty() && line.back().isSpace())
        line.chop(1);
    return metrics.horizontalAdvance(line);
}

// The lines (their ends) of the paragraph filled greedily up to `width`; a piece between two
// break places that is wider than that gets a line of its own.
QList<int> fill(const QFontMetrics& metrics, const QString& paragraph, const QList<int>& places,
                int width) {
    QList<int> ends;
    int start = 0;
    int fits = -1;  // the furthest break place on the current line that keeps it narrow enough
    for (int place : places) {
        if (lineWidth(metrics, paragraph, start, place) <= width) {
            fits = place;
            continue;
        }
        if (fits > start) {
            ends.append(fits);
            start = fits;
            if (lineWidth(metrics, paragraph, start, place) <= width) {
                fits = place;
                continue;
            }
        }
        ends.append(place);
        start = place;
        fits = -1;
    }
    if (start < paragraph.size())
        ends.append(paragraph.size());
    return ends;
}

QString balancedParagraph(const QString& paragraph, const QFontMetrics& metrics, int width) {
    if (width <= 0 || metrics.horizontalAdvance(paragraph) <= width)
        return paragraph;
    const QList<int> places = breakPlaces(paragraph);
    const QList<int> greedy = fill(metrics, paragraph, places, width);
    // The narrowest width that still needs no more lines than the room does: the lines come out
    // about equally wide.
    int low = metrics.horizontalAdvance(paragraph) / int(greedy.size());
    int high = width;
    QList<int> best = greedy;
    while (low < high) {
        const int middle = (low + high) / 2;
        const QList<int> lines = fill(metrics, paragraph, places, middle);
        if (lines.size() <= greedy.size()) {
            best = lines;
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    QStringList lines;
    int start = 0;
    for (int end : best) {
        QString line = paragraph.mid(start, end - start);
        while (!line.isEmpty() && line.back().isSpace())
            line.chop(1);
        lines.append(line);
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
