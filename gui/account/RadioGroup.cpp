/*
 * Builds a row of radio buttons whose QButtonGroup ids are their positions, so checkedId() and
 * button(id) translate directly between positions and buttons.
 */
#include "gui/account/RadioGroup.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QRadioButton>

RadioGroup::RadioGroup(const QStringList& items, QWidget* parent)
    : QWidget(parent), mGroup(new QButtonGroup(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    int id = 0;
    for (const QString& item : items) {
        auto* button = new QRadioButton(item, this);
        // Ids run 0, 1, 2 in item order; itemIndex relies on this and gets -1 from checkedId when
        // nothing is checked.
        mGroup->addButton(button, id++);
        layout->addWidget(button);
    }
    layout->addStretch();
}

int RadioGroup::itemIndex() const {
    return mGroup->checkedId();
}

void RadioGroup::setItemIndex(int index) {
    if (QAbstractButton* button = mGroup->button(index)) {
        button->setChecked(true);
        return;
    }
    // An exclusive group cannot uncheck its last button directly.
    mGroup->setExclusive(false);
    for (QAbstractButton* button : mGroup->buttons())
        button->setChecked(false);
    // Restored after the loop so that later clicks again leave exactly one button checked.
    mGroup->setExclusive(true);
}

int RadioGroup::count() const {
    return int(mGroup->buttons().size());
}
