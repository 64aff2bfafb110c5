#include "webapi/GetReplyDataText.h"

#include "webapi/Webapi_base_New.h"

#include "core/JsonText.h"

#include <QJsonDocument>
#include <QJsonParseError>

QString GetReplyDataText(const QString& reply) {
    QJsonParseError error;
    QJsonDocument::fromJson(reply.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return QString();

    const Webapi_base_New::ReplyEnvelope envelope = Webapi_base_New::ParseEnvelope(reply);
    if (envelope.status != 0)
        return QString();
    if (envelope.data.isUndefined())
        throw Webapi_base_New::ParseError("reply without data");
    if (!envelope.data.isString() && !envelope.data.isDouble())
        return QString();
    return JsonText::text(envelope.data);
}
