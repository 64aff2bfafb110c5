#pragma once

#include <QString>

class QComboBox;
class QWidget;

// Whether the drop-down lists of a window show their items whole, as the member sees them.
namespace DropDownCheck {

// Each item's text must fit the closed box's text field (for a list that cannot be typed into)
// and, with the pop-up open, the row the pop-up gives it: the row drawn in its own width must
// look the same as the row drawn with ample room. Returns one line per item that does not fit
// (empty when all fit).
QString clippedItems(QComboBox* box);

// The same for every drop-down list the window shows; `checked` counts the lists looked at.
QString clippedItems(QWidget* window, int* checked);

}  // namespace DropDownCheck
