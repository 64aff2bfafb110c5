#pragma once

#include <QString>

// The message boxes of the publishing windows: captioned "提示" with the information icon.
namespace PublishBoxes {

void info(const QString& text);
// Yes and No; true for Yes.
bool confirm(const QString& text);

}  // namespace PublishBoxes
