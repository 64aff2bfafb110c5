#pragma once

#include "gui/widgets/ChineseFonts.h"

#include <QFont>

// The main window's bold 宋体 (its caption line, "发 布", the status bar's notes).
inline QFont boldSong(int pointSize) {
    QFont font = ChineseFonts::song(pointSize);
    font.setBold(true);
    return font;
}
