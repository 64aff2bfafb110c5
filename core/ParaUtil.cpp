/*
 * Builds the URL-form bodies for the message feed's list-page, new-message and search requests,
 * and holds the one shared ParaUtil. Three base builders write the token and then their numbers in
 * a fixed key order. Helpers then add a view part: the member's id for the two own views,
 * otherwise the message type. The ByType and getSearchPara builders choose that part from msgType
 * and, for list and search pages, add the two totals. Every number is added as "&key=value", so
 * each body starts with "token=" and the parts only ever follow a base.
 */
#include "core/ParaUtil.h"

#include "core/FormEncoding.h"

std::atomic<ParaUtil*> ParaUtil::sInstance{nullptr};

ParaUtil* ParaUtil::instance() {
    return sInstance.load(std::memory_order_acquire);
}

ParaUtil* ParaUtil::createInstance() {
    if (ParaUtil* existing = instance())
        return existing;
    auto* created = new ParaUtil;
    ParaUtil* expected = nullptr;
    // When two first callers race, only one exchange succeeds. The loser deletes its own object
    // and returns the winner, which the failed exchange left in `expected`. acq_rel lets the loser
    // see the winner's object fully built.
    if (!sInstance.compare_exchange_strong(expected, created, std::memory_order_acq_rel)) {
        delete created;
        return expected;
    }
    return created;
}

QString ParaUtil::ParamsEncode(QStringView text) {
    return FormEncoding::encode(text);
}

namespace {

// The own-message views: 20 own messages, 21 own "飞箱" messages.
constexpr qint32 kOwnMessages = 20;
constexpr qint32 kOwnFlyBoxMessages = 21;
// The message type the own "飞箱" view asks for.
constexpr qint32 kFlyBoxOwnType = 4;

// The token's bytes go through the form encoder, and the encoded bytes are read as Latin-1 to
// become text.
QString tokenValue(const QByteArray& token) {
    return QString::fromLatin1(FormEncoding::encodeUtf8(token));
}

// Example: key "limit" with value -5 appends "&limit=-5"; the number is decimal with no padding.
void appendNumber(QString& body, QLatin1String key, qint32 value) {
    body += QLatin1Char('&');
    body += key;
    body += QLatin1Char('=');
    body += QString::number(value);
}

QString selfPart(qint32 userId) {
    QString part;
    appendNumber(part, QLatin1String("userid"), userId);
    return part;
}

QString selfTypePart(qint32 userId) {
    QString part = selfPart(userId);
    appendNumber(part, QLatin1String("type"), kFlyBoxOwnType);
    return part;
}

QString typePart(qint32 msgType) {
    QString part;
    appendNumber(part, QLatin1String("type"), msgType);
    return part;
}

// What a view adds to its request: the member for the own views, else the message type.
QString viewPart(qint32 msgType, qint32 userId) {
    // Example: userId 7 gives "&userid=7" for view 20 and "&userid=7&type=4" for view 21; view 3
    // gives "&type=3". The user id is ignored for every view other than 20 and 21.
    if (msgType == kOwnMessages)
        return selfPart(userId);
    if (msgType == kOwnFlyBoxMessages)
        return selfTypePart(userId);
    return typePart(msgType);
}

QString totalsPart(qint32 total, qint32 newTotal) {
    QString part;
    appendNumber(part, QLatin1String("total"), total);
    appendNumber(part, QLatin1String("newTotal"), newTotal);
    return part;
}

}  // namespace

QString ParaUtil::GetDataPara(const QByteArray& token, qint32 offset, qint32 limit, qint32 maxMsgId,
                              qint32 startMaxMsgId) {
    // Example: token "abc", offset 0, limit 20, maxMsgId 500 and startMaxMsgId 480 give
    // "token=abc&offset=0&limit=20&maxMsgId=500&startMaxMsgId=480".
    QString body = QStringLiteral("token=") + tokenValue(token);
    appendNumber(body, QLatin1String("offset"), offset);
    appendNumber(body, QLatin1String("limit"), limit);
    appendNumber(body, QLatin1String("maxMsgId"), maxMsgId);
    appendNumber(body, QLatin1String("startMaxMsgId"), startMaxMsgId);
    return body;
}

QString ParaUtil::GetNewDataPara(const QByteArray& token, qint32 limit, qint32 startId) {
    QString body = QStringLiteral("token=") + tokenValue(token);
    appendNumber(body, QLatin1String("limit"), limit);
    // The new-message key is the lowercase "startid", unlike the page keys.
    appendNumber(body, QLatin1String("startid"), startId);
    return body;
}

QString ParaUtil::GetSearchBasePara(const QByteArray& token, qint32 offset, qint32 limit,
                                    qint32 way, qint32 maxMsgId, qint32 startMaxMsgId,
                                    const QString& keysParam) {
    QString body = QStringLiteral("token=") + tokenValue(token);
    appendNumber(body, QLatin1String("offset"), offset);
    appendNumber(body, QLatin1String("limit"), limit);
    appendNumber(body, QLatin1String("way"), way);
    appendNumber(body, QLatin1String("maxMsgId"), maxMsgId);
    appendNumber(body, QLatin1String("startMaxMsgId"), startMaxMsgId);
    // keysParam is appended as given, with no encoding and no separator, so it must already be
    // encoded and begin with "&"; an empty string sends no keywords.
    body += keysParam;
    return body;
}

QString ParaUtil::GetSelfDataPara(const QByteArray& token, qint32 offset, qint32 limit,
                                  qint32 maxMsgId, qint32 startMaxMsgId, qint32 userId) {
    return GetDataPara(token, offset, limit, maxMsgId, startMaxMsgId) + selfPart(userId);
}

QString ParaUtil::GetSelfTypeDataPara(const QByteArray& token, qint32 offset, qint32 limit,
                                      qint32 maxMsgId, qint32 startMaxMsgId, qint32 userId) {
    return GetDataPara(token, offset, limit, maxMsgId, startMaxMsgId) + selfTypePart(userId);
}

QString ParaUtil::GetTypeDataPara(const QByteArray& token, qint32 offset, qint32 limit,
                                  qint32 maxMsgId, qint32 startMaxMsgId, qint32 msgType) {
    return GetDataPara(token, offset, limit, maxMsgId, startMaxMsgId) + typePart(msgType);
}

QString ParaUtil::GetSelfNewDataPara(const QByteArray& token, qint32 limit, qint32 startId,
                                     qint32 userId) {
    return GetNewDataPara(token, limit, startId) + selfPart(userId);
}

QString ParaUtil::GetSelfTypeNewDataPara(const QByteArray& token, qint32 limit, qint32 startId,
                                         qint32 userId) {
    return GetNewDataPara(token, limit, startId) + selfTypePart(userId);
}

QString ParaUtil::GetTypeNewDataPara(const QByteArray& token, qint32 limit, qint32 startId,
                                     qint32 msgType) {
    return GetNewDataPara(token, limit, startId) + typePart(msgType);
}

QString ParaUtil::GetSelfSearchPara(const QByteArray& token, qint32 offset, qint32 limit,
                                    qint32 way, qint32 maxMsgId, qint32 startMaxMsgId,
                                    const QString& keysParam, qint32 userId) {
    return GetSearchBasePara(token, offset, limit, way, maxMsgId, startMaxMsgId, keysParam) +
           selfPart(userId);
}

QString ParaUtil::GetSelfTypeSearchPara(const QByteArray& token, qint32 offset, qint32 limit,
                                        qint32 way, qint32 maxMsgId, qint32 startMaxMsgId,
                                        const QString& keysParam, qint32 userId) {
    return GetSearchBasePara(token, offset, limit, way, maxMsgId, startMaxMsgId, keysParam) +
           selfTypePart(userId);
}

QString ParaUtil::GetTypeSearchPara(const QByteArray& token, qint32 offset, qint32 limit,
                                    qint32 way, qint32 maxMsgId, qint32 startMaxMsgId,
                                    const QString& keysParam, qint32 msgType) {
    return GetSearchBasePara(token, offset, limit, way, maxMsgId, startMaxMsgId, keysParam) +
           typePart(msgType);
}

QString ParaUtil::GetDataParaByType(const QByteArray& token, qint32 offset, qint32 limit,
                                    qint32 maxMsgId, qint32 msgType, qint32 userId,
                                    qint32 startMaxMsgId, qint32 total, qint32 newTotal) {
    // Order: base, then view part, then totals. Example: msgType 21, userId 7, total 100, newTotal
    // 3 end the body with "&userid=7&type=4&total=100&newTotal=3".
    return GetDataPara(token, offset, limit, maxMsgId, startMaxMsgId) + viewPart(msgType, userId) +
           totalsPart(total, newTotal);
}

QString ParaUtil::GetNewDataParaByType(const QByteArray& token, qint32 limit, qint32 startId,
                                       qint32 msgType, qint32 userId) {
    // Unlike the page bodies, the new-message body carries no totals and ends with its view part.
    return GetNewDataPara(token, limit, startId) + viewPart(msgType, userId);
}

QString ParaUtil::getSearchPara(const QByteArray& token, qint32 offset, qint32 limit, qint32 way,
                                qint32 maxMsgId, qint32 msgType, qint32 userId,
                                qint32 startMaxMsgId, qint32 total, qint32 newTotal,
                                const QString& keysParam) {
    // The keywords sit after startMaxMsgId and before the view part and the totals, because they
    // belong to the search base.
    return GetSearchBasePara(token, offset, limit, way, maxMsgId, startMaxMsgId, keysParam) +
           viewPart(msgType, userId) + totalsPart(total, newTotal);
}
