#pragma once

#include <QString>

// The windows' plain message boxes: captioned "提示" with the information icon.
namespace InfoBox {

void info(const QString& text);
// Yes and No; true for Yes.
bool confirm(const QString& text);

}  // namespace InfoBox
