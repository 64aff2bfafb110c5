#pragma once

#include "core/userinfo_tag.h"
#include "webapi/Webapi_UpdateUserinfo.h"

#include <QString>
#include <QStringList>

// The profile-completion dialog's rules without widgets: which fields are locked, what a press
// of "提交" reads from the fields, and the checks every typed value must pass before anything
// is confirmed or sent.
class ProfileFillRules {
public:
    // One text field as the dialog holds it: locked fields show the member's current value.
    struct Field {
        QString text;
        bool enabled = true;
    };

    // The dialog's fields, in the order of the form. Radio positions are -1 when none is checked.
    struct Input {
        int typeIndex = 0;  // 0 "企业", 1 "个人"
        Field tel;
        Field telExt;
        Field mobile;
        int shift1Index = 0;  // 0 "全天", 1 "白班", 2 "晚班"
        Field mobile2;
        int shift2Index = 1;
        Field mobile3;
        int shift3Index = 2;
        Field refundRule;
        Field balanceCycle;
    };

    // What one press of "提交" found: the record to send and the number of changed fields, or
    // the message of the first field that fails its check (the record is then unusable) and
    // which field it is (an index into fieldNames()).
    struct Outcome {
        UpdateUserinfoPara para;
        int changeCount = 0;
        QString error;
        int errorField = -1;
    };

    static constexpr int TextLimit = 100;
    static constexpr int LandlineMin = 8;
    static constexpr int LandlineMax = 15;
    static constexpr int MobileLength = 11;

    // The object names of the checked fields, in the order they are checked.
    static const QStringList& fieldNames();

    static const QString MsgNothingChanged;
    static const QString MsgConfirm;
    static const QString MsgDone;
    static const QString MsgAlreadyFilled;
    static const QString MsgFailed;

    // True for an empty or "null" current value: its field is open for typing.
    static bool isOpen(const QString& current);
    // The radio position of a shift code: 0 or 1 -> 0, 2 -> 1, 3 -> 2; -1 keeps the design's.
    static int shiftIndexOf(int code);
    // The position of the member type: 0 "企业" for type 3, else 1 "个人".
    static int typeIndexOf(int usertype);

    // Reads the fields against the member's current record and checks every typed value.
    static Outcome read(const Input& input, const userinfo_tag& current);

    // A landline of 8 to 15 characters made of digits and "-"; a mobile number of 11 digits.
    static bool isValidLandline(const QString& text);
    static bool isValidMobile(const QString& text);
};
