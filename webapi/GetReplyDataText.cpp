/*
 * Reads the reply envelope through Webapi_base_New::ParseEnvelope and returns its "data" as text.
 * GetReplyDataArray then parses that text a second time as a JSON array.
 */
#include "webapi/GetReplyDataText.h"

#include "webapi/Webapi_base_New.h"

#include "core/JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

QString GetReplyDataText(const QString& reply) {
    // This parse only checks that the reply is JSON. Text that is not JSON returns empty here
    // instead of being handed to ParseEnvelope.
    QJsonParseError error;
    QJsonDocument::fromJson(reply.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return QString();

    const Webapi_base_New::ReplyEnvelope envelope = Webapi_base_New::ParseEnvelope(reply);
    if (envelope.status != 0)
        return QString();
    if (envelope.data.isUndefined())
        throw Webapi_base_New::ParseError("reply without data");
    // Arrays, objects, booleans and null are not treated as data text, so they give the empty text
    // and not an exception.
    if (!envelope.data.isString() && !envelope.data.isDouble())
        return QString();
    return JsonText::text(envelope.data);
}

bool GetReplyDataArray(const QString& reply, QJsonArray& out) {
    const QString text = GetReplyDataText(reply);
    if (text.isEmpty())
        return false;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Valid JSON that is no array is as unusable as no JSON at all.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return false;
    out = document.array();
    return true;
}
