#pragma once

class QLineEdit;
class QWidget;
class RadioGroup;

// The three mobile numbers of a member, each with its shift ("全天", "白班", "晚班"), as the
// registration and the profile-completion forms show them: edits "edtMobileNo", "edtMobileNo2"
// and "edtMobileNo3" of 11 characters, each followed by its shift group "rgMobilephone1" to
// "rgMobilephone3", the shifts first set to all day, day and night. Each form lays the widgets
// out in its own grid.
struct MobilePhoneRows {
    static constexpr int Count = 3;

    // Makes the edits and groups as children of `parent`, pair by pair in form order.
    static MobilePhoneRows create(QWidget* parent, int editWidth);

    QLineEdit* number[Count] = {};
    RadioGroup* shift[Count] = {};
};
