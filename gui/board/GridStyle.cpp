/*
 * Moves the grid look between the settings record and a DrawGrid. Apply and SetColors write the
 * colours and the font into the grid, and Store reads them back. TColor converts between the
 * stored 0x00BBGGRR integers and QColor.
 */
#include "gui/board/GridStyle.h"

#include "core/LocalDataStore.h"
#include "gui/board/TColor.h"
#include "gui/widgets/DrawGrid.h"

void GridStyle::Apply(DrawGrid& grid, const TConfig_Tag& config) {
    SetColors(grid, config.BackgroundColor, config.FontColor);
    QFont font = grid.font();
    font.setFamily(config.FontName);
    // A size of zero or less keeps the grid's current point size, so Apply then changes only the
    // family.
    if (config.FontSize > 0)
        font.setPointSize(config.FontSize);
    grid.setFont(font);
}

void GridStyle::Store(const DrawGrid& grid, TConfig_Tag& config) {
    config.BackgroundColor = TColor::fromQColor(grid.Color());
    config.FontColor = TColor::fromQColor(grid.FontColor());
    config.FontName = grid.font().family();
    config.FontSize = grid.font().pointSize();
}

void GridStyle::SetColors(DrawGrid& grid, int background, int text) {
    grid.SetColor(TColor::toQColor(background));
    grid.SetFontColor(TColor::toQColor(text));
}

void GridStyle::SetFont(DrawGrid& grid, const QString& name, int pointSize) {
    QFont font = grid.font();
    font.setFamily(name);
    font.setPointSize(pointSize);
    grid.setFont(font);
    grid.SetDefaultRowHeight(pointSize * 2);
}
