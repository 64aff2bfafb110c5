#include "webapi/MobilePhoneFields.h"

#include "core/FormEncoding.h"

bool MobilePhoneFields::isValidNumber(const QString& number) {
    return number.size() == 11;
}

bool MobilePhoneFields::isValidShift(qint32 shift) {
    return shift >= 1 && shift <= 3;
}

void MobilePhoneFields::append(QString& body, const char* numberKey, const Phone (&phones)[3],
                               Sent sent) {
    const bool all = sent == Sent::All;
    for (int i = 0; i < 3; ++i) {
        const Phone& phone = phones[i];
        if (all || isValidNumber(phone.number)) {
            body += QLatin1Char('&') + QLatin1String(numberKey) +
                    (i == 0 ? QString() : QString::number(i + 1)) + QLatin1Char('=') +
                    FormEncoding::encode(phone.number);
        }
        if (all || isValidShift(phone.shift)) {
            body += QStringLiteral("&mphone") + QString::number(i + 1) + QStringLiteral("Type=") +
                    QString::number(phone.shift);
        }
    }
}
