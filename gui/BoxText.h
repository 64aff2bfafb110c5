#pragma once

#include <QString>

class QFontMetrics;

// How a box lays out its text: a paragraph wider than the room is broken into lines of about
// equal width at the places the Unicode line-breaking rules allow, after punctuation first
// ("、", "，"): inside a run of characters only where no such place keeps the lines within the
// room, so no line splits a word ("商业/道德") or holds just the last characters of a sentence
// ("…已经发" over a lone "布。"). Paragraphs that fit stay as they are.
namespace BoxText {

// The text with line feeds where its wider paragraphs break into balanced lines of at most
// `width` pixels each (a word wider than that on a line of its own).
QString balanced(const QString& text, const QFontMetrics& metrics, int width);

}  // namespace BoxText
