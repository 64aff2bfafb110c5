#pragma once

class QDialog;
class QSize;
class QString;

// What the start-up chain's small dialogs (the login, the about box, the release notes) share:
// a fixed size and a title bar whose one button closes them. Their text is Tahoma at 13 pixels.
namespace DialogFrame {

void setUp(QDialog& dialog, const QString& title, const QSize& size);

}  // namespace DialogFrame
