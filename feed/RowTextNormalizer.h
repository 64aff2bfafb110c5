#pragma once

#include <QString>

// The one-line display form of a message text (TextRoutines::NormalizeText), made in one pass
// for the texts members actually write, so storing a page of rows costs little more than
// reading its JSON. Texts the single pass does not cover exactly (line breaks other than LF and
// CR LF, form feeds, characters outside the basic plane) go through NormalizeText itself.
class RowTextNormalizer {
public:
    static QString Normalize(const QString& text);

    // True when Normalize handles `text` in its own pass.
    static bool HandlesInOnePass(const QString& text);
};
