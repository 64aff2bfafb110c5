#pragma once

#include <QDate>
#include <QString>

// One freight-message text quoted to a contact, with the day it was quoted on.
struct OrderMsg {
    QString text;  // the quoted text, exactly as the chat window passed it
    QDate date;    // the local date on which it was recorded
};
