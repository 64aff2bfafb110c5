/*
 * Builds the form fragment for the three mobile phones, pairing each number with its shift key in
 * index order; the optional checks filter the number and the shift of each phone separately.
 */
#include "webapi/MobilePhoneFields.h"

#include "core/FormEncoding.h"

void MobilePhoneFields::append(QString& body, const char* numberKey, const Phone (&phones)[3],
                               const Checks* checks) {
    for (int i = 0; i < 3; ++i) {
        const Phone& phone = phones[i];
        if (!checks || checks->number(phone.number)) {
            // The first phone uses `numberKey` bare and later ones add 2 or 3, so key "k" gives
            // "&k=…", "&k2=…", "&k3=…".
            body += QLatin1Char('&') + QLatin1String(numberKey) +
                    (i == 0 ? QString() : QString::number(i + 1)) + QLatin1Char('=') +
                    FormEncoding::encode(phone.number);
        }
        // The shift has its own check, so a shift can be sent while its number is left out.
        if (!checks || checks->shift(phone.shift)) {
            body += QStringLiteral("&mphone") + QString::number(i + 1) + QStringLiteral("Type=") +
                    QString::number(phone.shift);
        }
    }
}
