#pragma once

#include <QDateTime>
#include <QPushButton>
#include <QString>

// The status bar's word on the member's login: nothing while the service accepts it; from the
// moment the service refuses it (the member logged in on another computer, the token expired)
// a red note saying since when, until the member has logged in again. The note is a flat
// button: a click, or Space once it has the focus, asks for the login dialog (clicked()).
class LoginStateNote : public QPushButton {
public:
    explicit LoginStateNote(QWidget* parent = nullptr);

    // What the note says for a login refused since `since`.
    static QString textFor(const QDateTime& since);

    void showLapse(const QDateTime& since);
    // The member has logged in again (or out): the note goes.
    void dismiss();
};
