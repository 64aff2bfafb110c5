#pragma once

#include <QString>

class QWidget;

// Screenshots of the board's widgets, saved as PNG files into "screenshots" beside the test
// program (in the build folder) for a person to look at.
class BoardScreenshots {
public:
    // Saves the widget as <name>.png; the file's path, or an empty text when saving failed.
    static QString save(QWidget& widget, const QString& name);
};
