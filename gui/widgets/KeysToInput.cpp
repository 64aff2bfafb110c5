#include "gui/widgets/KeysToInput.h"

#include "gui/widgets/ModifiedKeyText.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>

namespace {

// Keys that write into a text: a character, a deletion, a paste. Enter is not one of them: it
// stays with the view, where its window decides what it does.
bool writes(const QKeyEvent& key) {
    if (key.matches(QKeySequence::Paste))
        return true;
    switch (key.key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return false;
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
            return !(key.modifiers() & (Qt::AltModifier | Qt::MetaModifier));
        default:
            break;
    }
    const QString text = key.text();
    return !text.isEmpty() && text.front().isPrint() && !ModifiedKeyText::typesUnderModifier(key);
}

}  // namespace

KeysToInput* KeysToInput::attach(QAbstractScrollArea* view, QWidget* input) {
    return new KeysToInput(view, input);
}

KeysToInput::KeysToInput(QAbstractScrollArea* view, QWidget* input)
    : QObject(view), mView(view), mInput(input) {
    view->installEventFilter(this);
    // An input method's text reaches the view too, and goes over with the keys.
    view->setAttribute(Qt::WA_InputMethodEnabled);
}

bool KeysToInput::eventFilter(QObject* watched, QEvent* event) {
    if (!mInput || !mInput->isEnabled())
        return false;
    switch (event->type()) {
        case QEvent::KeyPress:
            if (watched == mView && writes(*static_cast<QKeyEvent*>(event))) {
                handOver(event);
                return true;
            }
            break;
        case QEvent::InputMethod:
            if (watched == mView) {
                // The characters being composed show in the input; the keyboard follows them
                // there once they are committed, so no composition is cut short.
                if (static_cast<QInputMethodEvent*>(event)->commitString().isEmpty())
                    QCoreApplication::sendEvent(mInput, event);
                else
                    handOver(event);
                return true;
            }
            break;
        case QEvent::InputMethodQuery:
            // The view takes part in input while it has the keyboard, so the first character
            // composed there is not lost to the input method.
            if (watched == mView) {
                auto* query = static_cast<QInputMethodQueryEvent*>(event);
                if (query->queries() == Qt::ImEnabled) {
                    query->setValue(Qt::ImEnabled, true);
                    query->accept();
                    return true;
                }
            }
            break;
        default:
            break;
    }
    return false;
}

void KeysToInput::handOver(QEvent* event) {
    mInput->setFocus(Qt::OtherFocusReason);
    QCoreApplication::sendEvent(mInput, event);
}
