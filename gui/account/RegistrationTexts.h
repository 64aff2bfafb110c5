#pragma once

#include <QString>
#include <QStringList>

// The fixed texts of the registration path: the membership terms, the disclaimer and the
// registration help with the marking of its headings. Shown read-only as plain text.
class RegistrationTexts {
public:
    enum class HelpMark { None, BlueBold, RedBold };

    // 28 lines joined by line feeds.
    static QString termsText();
    // 33 lines joined by line feeds.
    static QString disclaimerText();
    // The 26 lines of the registration help.
    static QStringList helpLines();
    // How help line `line` (from 0) is marked.
    static HelpMark helpMark(int line);
};
