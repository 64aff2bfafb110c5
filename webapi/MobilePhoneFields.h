#pragma once

#include <QString>
#include <QtGlobal>

// A member's three mobile numbers with their shifts (1 all day, 2 day, 3 night; 0 none) as the
// registration and the profile update send them: each number under its own key, followed by
// its shift under "mphone1Type" to "mphone3Type".
class MobilePhoneFields {
public:
    struct Phone {
        const QString& number;
        qint32 shift;
    };
    // The checks a number and a shift must pass to be sent.
    struct Checks {
        bool (*number)(const QString& number);
        bool (*shift)(qint32 shift);
    };

    // Appends "&<key>=<number>&mphone<n>Type=<shift>" for each phone in order, the numbers
    // form-encoded under `numberKey`, `numberKey` "2" and `numberKey` "3". With `checks`, each
    // number and each shift that fails its check is left out; without, all are sent.
    static void append(QString& body, const char* numberKey, const Phone (&phones)[3],
                       const Checks* checks = nullptr);
};
