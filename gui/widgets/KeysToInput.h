#pragma once

#include <QObject>
#include <QPointer>

class QAbstractScrollArea;
class QWidget;

// A read-only view beside an input (a conversation above the field a member types into): what
// he types while the view has the keyboard goes on in the input, and a click in the view that
// selects nothing hands the keyboard straight back to it. Selecting text, copying it and
// scrolling with the keys stay with the view. UI thread only.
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
