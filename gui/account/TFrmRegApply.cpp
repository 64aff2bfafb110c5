/*
 * Shows the disclaimer from RegistrationTexts in a fixed-size window filled by one read-only
 * FixedTextView.
 */
#include "gui/account/TFrmRegApply.h"

#include "gui/account/FixedTextView.h"
#include "gui/account/RegistrationTexts.h"
#include "gui/widgets/ChineseFonts.h"

#include <QVBoxLayout>

TFrmRegApply::TFrmRegApply(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("免责申明"));
    setFixedSize(583, 468);

    const QFont font = ChineseFonts::tahoma(11);
    // 33 lines fit the window.
    Memo2 = new FixedTextView(font, 13.8, this);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo2->setFixedText(RegistrationTexts::disclaimerText());

    auto* layout = new QVBoxLayout(this);
    // Zero margins let the text view fill the whole fixed window.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Memo2);
}
