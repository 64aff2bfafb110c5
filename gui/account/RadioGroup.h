#pragma once

#include <QStringList>
#include <QWidget>

class QButtonGroup;

// A row of exclusive radio buttons read by position, as a radio group with one row of columns:
// itemIndex() is the checked position, -1 when none is checked.
class RadioGroup : public QWidget {
    Q_OBJECT

public:
    explicit RadioGroup(const QStringList& items, QWidget* parent = nullptr);

    int itemIndex() const;
    // Checks the item at `index`; any index outside the items checks none.
    void setItemIndex(int index);
    int count() const;

private:
    QButtonGroup* mGroup = nullptr;
};
