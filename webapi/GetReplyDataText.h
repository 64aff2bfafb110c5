#pragma once

#include <QJsonArray>
#include <QString>

// The "data" of a reply whose data is JSON text inside a string (chat logs, recent contacts):
// the string's content, or a number's digits. The empty text when the reply is not JSON, its
// status is not 0, or "data" is an array, an object or another kind of value. Throws
// Webapi_base_New::ParseError when the reply is JSON but lacks "status" or "msg", its "status"
// is not an integer, or the status is 0 and "data" is missing.
QString GetReplyDataText(const QString& reply);

// The data text of GetReplyDataText read as a JSON array into `out`; false (out untouched) when
// the text is empty, not JSON, or JSON that is no array. Throws as GetReplyDataText does.
bool GetReplyDataArray(const QString& reply, QJsonArray& out);
