/*
 * Builds the red note as a hidden flat button, and shows it with text naming since when the login
 * lapsed, or hides it again.
 */
#include "gui/main/LoginStateNote.h"

#include "gui/widgets/ChineseFonts.h"

LoginStateNote::LoginStateNote(QWidget* parent) : QPushButton(parent) {
    setObjectName(QStringLiteral("lblLoginState"));
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setFont(ChineseFonts::boldSong(10));
    setStyleSheet(QStringLiteral("color: red; border: none; text-align: left;"));
    hide();
}

QString LoginStateNote::textFor(const QDateTime& since) {
    // The time is in 24-hour HH:mm with no date, for example 14:05.
    return QStringLiteral(u"登录已失效（自 ") + since.toString(QStringLiteral("HH:mm")) +
           QStringLiteral(u" 起），点此重新登录");
}

void LoginStateNote::showLapse(const QDateTime& since) {
    setText(textFor(since));
    show();
}

void LoginStateNote::dismiss() {
    // The text is cleared as well as hidden.
    setText(QString());
    hide();
}
