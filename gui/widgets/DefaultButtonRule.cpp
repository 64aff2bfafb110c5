#include "gui/widgets/DefaultButtonRule.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>

namespace {

// Set on a button that a line of the program kept from pressing with Enter (setAutoDefault(false)
// while it sat in a dialog): Enter on it stays without effect.
constexpr char kNoEnter[] = "tovanNoEnter";

bool isEnter(const QKeyEvent& key) {
    const Qt::KeyboardModifiers held = key.modifiers() & ~Qt::KeypadModifier;
    return held == Qt::NoModifier && (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter);
}

}  // namespace

void DefaultButtonRule::install(QApplication& app) {
    if (app.findChild<DefaultButtonRule*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    app.installEventFilter(new DefaultButtonRule(&app));
    // Buttons shown before the rule came keep the rule too.
    for (QWidget* widget : QApplication::allWidgets()) {
        if (auto* button = qobject_cast<QPushButton*>(widget);
            button && button->autoDefault() && !button->isDefault() &&
            qobject_cast<QDialog*>(button->window()))
            button->setAutoDefault(false);
    }
}

bool DefaultButtonRule::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Polish) {
        // Before the dialog shows: Qt picks its implicit default among the auto-default buttons
        // when it first shows. An explicit default keeps its place.
        // Outside a dialog no button is ever a default: a button another window made auto-default
        // (the chat window's 发送) is pressed by Enter only while it has the focus, as it was.
        auto* button = qobject_cast<QPushButton*>(watched);
        if (!button || button->isDefault() || !qobject_cast<QDialog*>(button->window()))
            return false;
        if (!button->autoDefault())
            button->setProperty(kNoEnter, true);
        button->setAutoDefault(false);
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* button = qobject_cast<QPushButton*>(watched);
    if (!button || !button->hasFocus() || button->isDefault() ||
        button->property(kNoEnter).toBool())
        return false;
    if (!isEnter(*static_cast<QKeyEvent*>(event)) || !qobject_cast<QDialog*>(button->window()))
        return false;
    // What an auto-default button did with the focus: Enter presses it.
    if (button->isEnabled() && button->isVisible())
        button->click();
    event->accept();
    return true;
}
