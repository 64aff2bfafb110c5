/*
 * Gives a dialog its title, a fixed size, and a title bar whose only button is close.
 */
#include "gui/main/DialogFrame.h"

#include <QDialog>

void DialogFrame::setUp(QDialog& dialog, const QString& title, const QSize& size) {
    dialog.setWindowTitle(title);
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint);
    dialog.setFixedSize(size);
}
