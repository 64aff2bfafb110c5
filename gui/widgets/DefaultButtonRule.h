#pragma once

#include <QObject>

class QApplication;

// Enter presses a dialog's button only where the member means it: the button that has the
// keyboard focus, or the one button the dialog names its default (setDefault). Qt makes every push
// button of a dialog an "auto default" one, so that the first of them after the focus becomes the
// default when the dialog shows and Enter in a list, a field or a box presses it; that button may
// publish, delete or send. An application-wide filter, so that every dialog is covered: no button
// becomes a default by itself, and Enter on a focused button of a dialog still presses it.
// UI thread only.
class DefaultButtonRule : public QObject {
    Q_OBJECT
public:
    // Installs the filter on the application; a second call does nothing.
    static void install(QApplication& app);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};
