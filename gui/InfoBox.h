#pragma once

#include <QString>

// The windows' plain message boxes: captioned "提示" with the information icon.
namespace InfoBox {

void info(const QString& text);
// Yes and No; true for Yes.
bool confirm(const QString& text);

// The same for a box the member did not ask for (an outcome, a finding of a check): it does not
// take the keys he was typing when it came.
void infoUnasked(const QString& text);
bool confirmUnasked(const QString& text);

}  // namespace InfoBox
