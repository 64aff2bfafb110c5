#include "gui/widgets/ModifiedKeyText.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

void ModifiedKeyText::install(QApplication& app) {
    if (app.findChild<ModifiedKeyText*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    app.installEventFilter(new ModifiedKeyText(&app));
}

bool ModifiedKeyText::typesUnderModifier(const QKeyEvent& key) {
    // AltGr reaches the program as the group switch, not as Alt: what it composes types.
    const Qt::KeyboardModifiers held = key.modifiers();
    if (held & Qt::GroupSwitchModifier)
        return false;
    if (!(held & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier)))
        return false;
    const QString text = key.text();
    return !text.isEmpty() && text.front().isPrint();
}

bool ModifiedKeyText::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    // Only a field that takes typed text: a menu still finds its item by the letter.
    auto* widget = static_cast<QWidget*>(watched);
    if (!widget->testAttribute(Qt::WA_InputMethodEnabled))
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (!typesUnderModifier(*key))
        return false;
    QKeyEvent bare(key->type(), key->key(), key->modifiers(), key->nativeScanCode(),
                   key->nativeVirtualKey(), key->nativeModifiers(), QString(), key->isAutoRepeat(),
                   key->count(), key->device());
    QCoreApplication::sendEvent(widget, &bare);
    // The bare key went up the parents already where the field left it.
    key->accept();
    return true;
}
