#pragma once

#include <QObject>

class QApplication;
class QKeyEvent;

// A key pressed with Alt, Ctrl or Meta never types its character into a text field: when no
// menu or shortcut took the key, the field gets it without its text, so it still does what the
// key names (Ctrl+C copies, Ctrl+Z undoes) but a letter never lands in the text. Characters
// composed with AltGr and input-method text type as before. An application-wide filter, so that
// every text field of every window is covered. UI thread only.
class ModifiedKeyText : public QObject {
    Q_OBJECT
public:
    // Installs the filter on the application; a second call does nothing.
    static void install(QApplication& app);

    // Whether the key press would type its text although Alt, Ctrl or Meta was held.
    static bool typesUnderModifier(const QKeyEvent& key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};
