#pragma once

#include <QFont>

// Maps the Chinese font names the program uses (宋体, 楷体, 黑体 and their Latin names) to the
// system's fonts: 宋体 to a serif Song face (Noto Serif CJK), 楷体 to a Kai face (AR PL UKai),
// 黑体 to a sans Hei face (Noto Sans CJK), so each setting draws its own face and not whatever
// fallback the platform picks. Call once after the application object exists; later calls
// change nothing.
class ChineseFonts {
public:
    static void install();

    // The 宋体 face at a size in points, or in pixels where a form fixes its text in pixels.
    static QFont song(int pointSize);
    static QFont songPixels(int pixelSize);
    // Bold 宋体 in points: the caption strips, "发 布", the main window's status notes.
    static QFont boldSong(int pointSize);
    // The dialogs' Latin face, Tahoma, fixed in pixels.
    static QFont tahoma(int pixelSize);
};
