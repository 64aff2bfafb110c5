#pragma once

#include <QString>

class QApplication;
class SingleInstanceLock;

// The program from its entry point to the end of the main window: one instance only, the look,
// the data-collection consent until a member has logged in once, the main window, and closing on
// SIGTERM or SIGINT as on the window's close button.
class StartUp {
public:
    // The whole program; the executable's main() returns what this returns: -1 when another
    // copy runs or the data folder cannot be written, 0 otherwise.
    static int run(int argc, char** argv);

    // The box shown when another copy runs, with the name of this copy.
    static QString alreadyRunningText(bool isNewExe);
    // True when this process holds the lock; otherwise shows the box (another copy runs, or the
    // data folder cannot hold the lock file: which folder and why) and returns false.
    static bool CheckSingleInstance(SingleInstanceLock& lock, bool isNewExe);
    // Up to the first box a start may show: the locale, Qt's Chinese texts, the program's look
    // and fonts and its windows kept inside the screen, then the check above.
    static bool startFirstCopy(QApplication& app, SingleInstanceLock& lock, bool isNewExe);
    // -1 when a member of this computer has logged in after consenting before; otherwise asks
    // (recording that it did) and returns the button (OK 1, Cancel 2).
    static int AskDataCollectionConsent();
    static const char* const kConsentText;

    // Application name, organisation, desktop file name and icon; set once, first thing.
    static void setApplicationIdentity();
    // The fonts the windows name (宋体, 楷体, 黑体, Tahoma) mapped to installed families.
    static void installFontSubstitutions();
    // The program's own look (Fusion with our style sheet) and the fonts; the style's pixmap
    // cache bounded to kStylePixmapCacheKiB.
    static void applyStyle(QApplication& app);
    static constexpr int kStylePixmapCacheKiB = 1024;
    // The program's locale is Chinese (China), whatever the system's: Qt's own dates and
    // numbers are written as a member in China reads them.
    static void useChineseLocale();
    // Qt's own texts (standard buttons, colour and file dialogs) in Chinese; false when the
    // translation is not installed.
    static bool installQtTranslations(QApplication& app);
    // Trusts the settings' extra CA file (none when empty) beside the system's roots. When the
    // file holds no readable certificate it is logged and the text for the member is returned;
    // otherwise an empty text.
    static QString useCaFile(const QString& caFile);
    // Everything the program sets on the application before its first window: identity,
    // locale, look, fonts, translations and windows kept inside the screen. Tests of windows call
    // it to see what a member sees; the program's start calls it before its first box, once.
    static void setUpApplication(QApplication& app);
};
