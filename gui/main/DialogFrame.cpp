#include "gui/main/DialogFrame.h"

#include <QDialog>

void DialogFrame::setUp(QDialog& dialog, const QString& title, const QSize& size) {
    dialog.setWindowTitle(title);
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint);
    dialog.setFixedSize(size);
}

QFont DialogFrame::tahoma13() {
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(13);
    return font;
}
