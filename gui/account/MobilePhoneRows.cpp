/*
 * Builds the three number-edit and shift-group pairs and names each widget from fixed tables, so
 * forms and rules can find them by object name.
 */
#include "gui/account/MobilePhoneRows.h"

#include "gui/account/RadioGroup.h"
#include "gui/account/RegistrationRules.h"

#include <QLineEdit>

MobilePhoneRows MobilePhoneRows::create(QWidget* parent, int editWidth) {
    // Both tables are indexed by row and must hold Count entries each.
    static const char* const numberNames[Count] = {"edtMobileNo", "edtMobileNo2", "edtMobileNo3"};
    static const char* const shiftNames[Count] = {"rgMobilephone1", "rgMobilephone2",
                                                  "rgMobilephone3"};
    MobilePhoneRows rows;
    for (int i = 0; i < Count; ++i) {
        auto* edit = new QLineEdit(parent);
        edit->setObjectName(QString::fromLatin1(numberNames[i]));
        // Eleven is the length of a mobile number, the same length ProfileFillRules checks for.
        edit->setMaxLength(11);
        edit->setFixedWidth(editWidth);
        auto* group = new RadioGroup(RegistrationRules::ShiftItems(), parent);
        group->setObjectName(QString::fromLatin1(shiftNames[i]));
        // The first number all day, the second the day shift, the third the night shift.
        group->setItemIndex(i);
        rows.number[i] = edit;
        rows.shift[i] = group;
    }
    return rows;
}
