#pragma once

#include <QString>
#include <QtGlobal>

// The reply reader the password login and the token login share.
//
// Reads a login reply {"status", "msg", "data"}. With status 0 it reads every member-record key
// of "data", the "config" object and, for a password login (REQ_LOGIN), the "token"; only when all
// of it read does it replace the current member's record (GlobalValUtil's mUserInfo, as a whole)
// and `token`. A non-zero status writes nothing. Throws Webapi_base_New::ParseError when the
// reply cannot be read; nothing has been written then either. Returns the reply's status.
qint32 ParseAccountReply(const QString& reply, QString& token, qint32 requestType);
