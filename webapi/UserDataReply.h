#pragma once

#include "core/CUserData.h"

#include <QString>
#include <QtGlobal>

// The reply reader the two profile requests share (by user id and by user name).
//
// Reads {"status", "msg", "data"}; with status 0 it reads the profile keys of the "data" object
// ("usertype" ... "title") and, only when all of them read, writes them into `record`. The
// record's three configuration fields are not part of this reply and keep their values. A
// non-zero status writes nothing. Throws Webapi_base_New::ParseError when the reply cannot be
// read; `record` is untouched then. Returns the reply's status.
qint32 ParseUserDataReply(const QString& reply, CUserData& record);
