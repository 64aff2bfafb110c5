#pragma once

#include <QObject>
#include <QPointer>

class QAbstractScrollArea;
class QWidget;

// A read-only view beside an input (a conversation above the field a member types into): what
// he types while the view has the keyboard (after a click there), by keys or through an input
// method, goes on in the input, and the keyboard with it. Selecting text, copying it and
// scrolling with the keys stay with the view, and so does Enter, which the view's window may give a
// meaning there (the chat window sends with it). UI thread only.
class KeysToInput : public QObject {
    Q_OBJECT
public:
    // Owned by the view.
    static KeysToInput* attach(QAbstractScrollArea* view, QWidget* input);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KeysToInput(QAbstractScrollArea* view, QWidget* input);
    void handOver(QEvent* event);

    QAbstractScrollArea* mView;
    QPointer<QWidget> mInput;
};
