#pragma once

#include <QString>

class DrawGrid;
struct TConfig_Tag;

// The look of the message grids kept in the settings: background and text colour, font name
// and size. The main window gives both grids the stored look at start and stores the list
// grid's look when it closes; the settings dialog changes it.
class GridStyle {
public:
    // Background, text colour, font name and size from the settings.
    static void Apply(DrawGrid& grid, const TConfig_Tag& config);
    // The grid's background, text colour, font name and size into the settings.
    static void Store(const DrawGrid& grid, TConfig_Tag& config);
    // Background and text colour, 0x00BBGGRR.
    static void SetColors(DrawGrid& grid, int background, int text);
    // Font name and point size; the default row height becomes twice the size.
    static void SetFont(DrawGrid& grid, const QString& name, int pointSize);
};
