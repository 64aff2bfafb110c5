#pragma once

#include "core/CUserData.h"
#include "webapi/Webapi_base_New.h"

#include <QJsonObject>
#include <QString>
#include <QtGlobal>

// The contact keys every reply about a member's profile carries in its "data" object (phones
// with their shifts, refund rule, settlement period, promise letter, user code, title), read
// into any record with fields of those names. Throws Webapi_base_New::ParseError as ReadInt and
// ReadText do; the caller commits the record only when everything has been read.
template <class Record>
void ReadContactKeys(const QJsonObject& data, Record& record) {
    using B = Webapi_base_New;
    record.telephone = B::ReadText(data, QStringLiteral("telephone"));
    record.telephone2 = B::ReadText(data, QStringLiteral("telephone2"));
    record.cellphone = B::ReadText(data, QStringLiteral("cellphone"));
    record.mphone1Type = B::ReadInt(data, QStringLiteral("mphone1Type"));
    record.mobilephone2 = B::ReadText(data, QStringLiteral("mobilephone2"));
    record.mphone2Type = B::ReadInt(data, QStringLiteral("mphone2Type"));
    record.mobilephone3 = B::ReadText(data, QStringLiteral("mobilephone3"));
    record.mphone3Type = B::ReadInt(data, QStringLiteral("mphone3Type"));
    record.refundRule = B::ReadText(data, QStringLiteral("refundRule"));
    record.balanceCycle = B::ReadText(data, QStringLiteral("balanceCycle"));
    record.promise = B::ReadInt(data, QStringLiteral("promise"));
    record.userCode = B::ReadInt(data, QStringLiteral("userCode"));
    record.title = B::ReadText(data, QStringLiteral("title"));
}

// The profile keys of a member record ("usertype", "truename", place, address, company,
// "isauth") and its contact keys, as the login and profile replies carry them.
void ReadProfileKeys(const QJsonObject& data, CUserData& record);

// The reply reader the two profile requests share (by user id and by user name).
//
// Reads {"status", "msg", "data"}; with status 0 it reads the profile keys of the "data" object
// ("usertype" ... "title") and, only when all of them read, writes them into `record`. The
// record's three configuration fields are not part of this reply and keep their values. A
// non-zero status writes nothing. Throws Webapi_base_New::ParseError when the reply cannot be
// read; `record` is untouched then. Returns the reply's status.
qint32 ParseUserDataReply(const QString& reply, CUserData& record);
