#include "feed/Webapi_getData_New.h"

#include "core/Constants.h"
#include "core/GlobalValUtil.h"
#include "core/JsonText.h"
#include "core/Log.h"
#include "core/MiscUtil.h"
#include "core/TextRoutines.h"
#include "feed/RowTextNormalizer.h"
#include "webapi/BufQueue.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLatin1String>

#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The search way in which a poster among the search reply's user ids also matches.
constexpr qint32 kWayAnyKeyword = 1;

const QString kNullDate = QStringLiteral("null");

// The rows are read through the CBOR view of the parsed reply (the same data, shared, not
// converted), one row at a time by a RowMembers cursor.

// The members of one row, looked up in the order the parser keeps them (sorted by key): each
// lookup goes on from the member after the last one found, so a row with the usual members costs
// one key comparison per member. Any other order is still found, by going round once.
class RowMembers {
public:
    explicit RowMembers(const QCborMap& row) : mRow(row), mNext(row.constBegin()) {}

    // The member `key` (a text key), undefined when the row has none.
    QCborValue value(const QCborValue& key) {
        const QCborMap::ConstIterator end = mRow.constEnd();
        for (QCborMap::ConstIterator it = mNext; it != end; ++it) {
            if (it.key() == key)
                return found(it);
        }
        for (QCborMap::ConstIterator it = mRow.constBegin(); it != mNext; ++it) {
            if (it.key() == key)
                return found(it);
        }
        return QCborValue();
    }

private:
    QCborValue found(QCborMap::ConstIterator it) {
        mNext = it + 1;
        return it.value();
    }

    const QCborMap& mRow;
    QCborMap::ConstIterator mNext;
};

// The keys of a row, in the order of the parser.
struct RowKeys {
    const QCborValue appType{QLatin1String("appType")};
    const QCborValue content{QLatin1String("content")};
    const QCborValue id{QLatin1String("id")};
    const QCborValue isauth{QLatin1String("isauth")};
    const QCborValue postDate{QLatin1String("post_date")};
    const QCborValue status{QLatin1String("status")};
    const QCborValue type{QLatin1String("type")};
    const QCborValue userid{QLatin1String("userid")};
};

// A JSON number without a fraction, within 32 bits.
bool wholeInt32(double number, qint32& result) {
    if (number < -2147483648.0 || number > 2147483647.0 || std::floor(number) != number)
        return false;
    result = static_cast<qint32>(number);
    return true;
}

// A member of a row as a 32-bit int: a JSON number without a fraction, or a string of digits;
// anything else (missing, null, a fraction, out of range) makes the reply unreadable.
qint32 readInt(RowMembers& row, const QCborValue& key) {
    const QCborValue value = row.value(key);
    qint32 result = 0;
    if (value.isInteger()) {
        const qint64 number = value.toInteger();
        if (number >= std::numeric_limits<qint32>::min() &&
            number <= std::numeric_limits<qint32>::max())
            return static_cast<qint32>(number);
    } else if (value.isDouble()) {
        if (wholeInt32(value.toDouble(), result))
            return result;
    } else if (value.isString() && JsonText::toInt32(value.toString(), result)) {
        return result;
    }
    throw Webapi_base_New::ParseError(
        QStringLiteral("\"%1\" is not an integer").arg(key.toString()).toStdString());
}

// A text member of a row: a string as it is, a number through its text form, null as the empty
// text.
QString readText(RowMembers& row, const QCborValue& key) {
    const QCborValue value = row.value(key);
    if (value.isString())
        return value.toString();
    if (value.isUndefined())
        throw Webapi_base_New::ParseError(
            QStringLiteral("\"%1\" is missing").arg(key.toString()).toStdString());
    return JsonText::text(value.toJsonValue());
}

// A member of the reply's "data" object as a 32-bit int (same rules as in a row).
qint32 readInt(const QJsonObject& object, QLatin1String key) {
    const QJsonValue value = object.value(key);
    qint32 result = 0;
    if (value.isDouble() ? wholeInt32(value.toDouble(), result)
                         : value.isString() && JsonText::toInt32(value.toString(), result))
        return result;
    throw Webapi_base_New::ParseError(
        QStringLiteral("\"%1\" is not an integer").arg(key).toStdString());
}

const QString kYesterday = QStringLiteral("昨天 ");

qint32 currentThreadId() {
    return static_cast<qint32>(::gettid());
}

}  // namespace

// What one reply holds, collected before anything is committed to the object.
struct Webapi_getData_New::Parsed {
    qint32 total = 0;
    qint32 maxId = 0;
    qint32 newCount = 0;
    qint32 rows = 0;
    bool hasMatch = false;
    qint32 firstMatchId = 0;
    qint32 matchCount = 0;
    bool replaceUserIds = false;
    QList<qint32> userIds;
};

Webapi_getData_New::Webapi_getData_New(WebAPI_Callback* callback, qint32 apiType)
    : Webapi_base_New(callback),
      apiType(apiType),
      globals(GlobalValUtil::instance()),
      urlTable(MiscUtil::instance()) {}

Webapi_getData_New::~Webapi_getData_New() = default;

void Webapi_getData_New::SetPara(const QString& body, qint32 offset, qint32 msgType) {
    this->body = body;
    this->offset = offset;
    this->msgType = msgType;
}

void Webapi_getData_New::RunWith(const Exchange& exchange) {
    if (!exchange) {
        Run();
        return;
    }
    CRequestPara* para = GetRequestPara();
    const qint32 status =
        para->method == CRequestPara::PostMethod ? PostVia(para, exchange) : DoRequest();
    OnResponse(status);
}

void Webapi_getData_New::OnResponse(qint32 status) {
    Deliver(apiType, status, [this](TDataCallback_tag& result) {
        result.count = apiType == REQ_GET_NEW_DATA ? newCount : total;
        result.maxId = maxId;
        result.dataBuf = dataBuf;
        if (apiType == REQ_GET_NEW_DATA) {
            result.matchCount = matchCount;
            result.value = msgType;
            result.firstMatchId = firstMatchId;
            result.hasMatch = hasMatch;
            result.matchBuf = matchBuf;
        }
    });
    writeLog(LogLevel::Debug, Const::kLogAdapter,
             QStringLiteral("getdata callback, Count: %1").arg(total));
}

void Webapi_getData_New::SignalSuccess(const QString& text) {
    resultText = text;
    signalState = 0;
    signalThreadId = currentThreadId();
    doneEvent.set();
}

void Webapi_getData_New::SignalFailure(const QString& text) {
    resultText = text;
    signalState = -1;
    doneEvent.set();
}

CRequestPara* Webapi_getData_New::GetRequestPara() {
    // Until a reply has been read whole, the lent buffers hold no row of this request, so a
    // failed exchange hands none on either.
    if (dataBuf)
        dataBuf->realCount = 0;
    if (matchBuf)
        matchBuf->realCount = 0;
    total = 0;
    maxId = 0;
    newCount = 0;
    hasMatch = false;
    firstMatchId = 0;
    matchCount = 0;
    url = BuildUrl();
    return FormPost(url, body);
}

QByteArray Webapi_getData_New::PathFor(qint32 apiType, qint32 msgType, qint32 searchApi) {
    const bool own = msgType >= kOwnViewType;
    switch (apiType) {
        case REQ_GET_DATA:
            return own ? Const::kApiMsgGetSelfMsgs : Const::kApiMsgGetSub;
        case REQ_GET_NEW_DATA:
            return own ? Const::kApiMsgGetSelfNewMsgs : Const::kApiMsgGetNewMsgs;
        case REQ_SEARCH_DATA:
            if (own)
                return Const::kApiMsgSearchSelf;
            return searchApi == GlobalValUtil::kSearchApiSearch ? Const::kApiMsgSearch
                                                                : Const::kApiMsgFastSearch;
        default:
            return {};
    }
}

QByteArray Webapi_getData_New::BuildUrl() const {
    if (!urlTable || urlTable->narrowUrl(ServiceUrl::HostRoot).isEmpty())
        return {};
    const qint32 searchApi = globals ? globals->mSearchApi.load() : 0;
    const QByteArray path = PathFor(apiType, msgType, searchApi);
    if (path.isEmpty())
        return {};
    return urlTable->narrowUrl(ServiceUrl::HostRoot) + Const::kApiPrefix + path;
}

void Webapi_getData_New::SetRowIcons(postinfo2_tag& row, qint32 msgType, qint32 appType,
                                     qint32 selfUserId) {
    row.typeIcon = TextRoutines::MsgTypeToIndex(row.type);
    if (msgType >= kOwnViewType) {
        row.sourceIcon = postinfo2_tag::kIconOwnView;
        row.authIcon = postinfo2_tag::kIconOwnViewAuth;
        return;
    }
    if (row.userid == selfUserId)
        row.sourceIcon = postinfo2_tag::kIconOwnMessage;
    else if (appType != 0)
        row.sourceIcon = postinfo2_tag::kIconPhoneApp;
    else
        row.sourceIcon = postinfo2_tag::kIconOther;
    row.authIcon =
        row.isauth == 1 ? postinfo2_tag::kIconCertified : postinfo2_tag::kIconNotCertified;
}

QString Webapi_getData_New::ShowDate(const QString& postDate, const QString& today) {
    if (postDate == kNullDate)
        return postDate;
    // The usual "yyyy-MM-dd hh:mm:ss" without the copies of the general routine; anything else
    // goes through it.
    constexpr qsizetype kDateLength = 10;
    const QStringView date(postDate);
    if (date.size() > kDateLength && date[kDateLength] == u' ' &&
        !date.first(kDateLength).contains(u' ')) {
        const QStringView time = date.sliced(kDateLength + 1)
                                     .first(std::min<qsizetype>(5, date.size() - kDateLength - 1));
        if (date.first(kDateLength) == today)
            return time.toString();
        QString shown;
        shown.reserve(kYesterday.size() + time.size());
        shown.append(kYesterday).append(time);
        return shown;
    }
    return FormatPostDate(postDate, today);
}

bool Webapi_getData_New::MatchRow(const postinfo2_tag& row) const {
    if (!globals)
        return false;
    const qint32 way = globals->mWay.load();
    if (globals->MatchKeys(row.showContent, way))
        return true;
    return way == kWayAnyKeyword && globals->ContainsId(row.userid);
}

void Webapi_getData_New::ParseRows(const QJsonValue& detail, Parsed& parsed) const {
    if (!detail.isArray())
        throw ParseError("\"detail\" is not an array");
    const QCborArray rows = QCborArray::fromJsonArray(detail.toArray());
    if (!dataBuf)
        throw ParseError("no buffer for the rows");
    if (rows.size() > qMin<qsizetype>(kMaxRows, dataBuf->rowCount()))
        throw ParseError("more rows than a buffer holds");

    const bool newMessages = apiType == REQ_GET_NEW_DATA;
    const bool ownView = msgType >= kOwnViewType;
    const bool collectMatches = newMessages && matchBuf && globals && globals->mIsSearching.load();
    const qint32 selfUserId =
        globals ? globals->mUserInfo.read([](const userinfo_tag& user) { return user.userid; }) : 0;
    const QString todayText =
        today.isEmpty() ? QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) : today;

    static const RowKeys keys;
    qint32 index = 0;
    for (const QCborValue& element : rows) {
        if (!element.isMap())
            throw ParseError("a row is not an object");
        const QCborMap object = element.toMap();
        RowMembers members(object);
        postinfo2_tag& row = *dataBuf->rowAt(index);
        // In the parser's order of the keys, so that each is found at the first look.
        const qint32 appType = readInt(members, keys.appType);
        row.content = readText(members, keys.content);
        row.id = readInt(members, keys.id);
        row.isauth = ownView ? 0 : readInt(members, keys.isauth);
        const QString postDate = readText(members, keys.postDate);
        row.status = readInt(members, keys.status);
        row.type = readInt(members, keys.type);
        row.userid = readInt(members, keys.userid);

        if (index == 0 && (newMessages || offset == 0))
            parsed.maxId = row.id;
        row.showDate = ShowDate(postDate, todayText);
        row.postDate = postDate;
        row.showContent = RowTextNormalizer::Normalize(row.content);
        SetRowIcons(row, msgType, appType, selfUserId);

        if (collectMatches && MatchRow(row)) {
            if (postinfo2_tag* match = matchBuf->rowAt(parsed.matchCount)) {
                *match = row;
                if (parsed.matchCount == 0)
                    parsed.firstMatchId = row.id;
                parsed.hasMatch = true;
                ++parsed.matchCount;
            }
        }
        ++index;
    }
    parsed.rows = index;
}

qint32 Webapi_getData_New::ParseResponse(const QString& reply) {
    // Nothing of an earlier fill counts until this reply has been read whole.
    if (dataBuf)
        dataBuf->realCount = 0;
    if (matchBuf)
        matchBuf->realCount = 0;

    const ReplyEnvelope envelope = ParseEnvelope(reply);
    writeLog(LogLevel::Debug, Const::kLogAdapter,
             QStringLiteral("get data parse: code: %1").arg(envelope.status));
    if (envelope.status != 0)
        return envelope.status;
    if (!envelope.data.isObject())
        throw ParseError("\"data\" is not an object");
    const QJsonObject data = envelope.data.toObject();

    Parsed parsed;
    const qint32 count = readInt(data, QLatin1String("count"));
    if (apiType == REQ_GET_NEW_DATA) {
        parsed.newCount = count;
        if (count > 0)
            ParseRows(data.value(QLatin1String("detail")), parsed);
    } else if (count != 0) {
        parsed.total = readInt(data, QLatin1String("total"));
        if (apiType == REQ_SEARCH_DATA && globals && globals->mWay.load() == kWayAnyKeyword) {
            const QJsonValue ids = data.value(QLatin1String("userIds"));
            if (!ids.isUndefined() && !ids.isNull()) {
                if (!ids.isArray())
                    throw ParseError("\"userIds\" is not an array");
                parsed.replaceUserIds = true;
                for (const QJsonValue& id : ids.toArray()) {
                    qint32 value = 0;
                    if (!JsonText::int32Value(id, value))
                        throw ParseError("a user id is not an integer");
                    parsed.userIds.append(value);
                }
            }
        }
        ParseRows(data.value(QLatin1String("detail")), parsed);
    }

    // The whole reply has been read: commit it.
    total = parsed.total;
    maxId = parsed.maxId;
    newCount = parsed.newCount;
    hasMatch = parsed.hasMatch;
    firstMatchId = parsed.firstMatchId;
    matchCount = parsed.matchCount;
    if (dataBuf && parsed.rows > 0) {
        dataBuf->TopRow = offset;
        dataBuf->lastRow = offset + parsed.rows - 1;
        dataBuf->realCount = parsed.rows;
    }
    if (matchBuf && parsed.matchCount > 0) {
        matchBuf->TopRow = 0;
        matchBuf->lastRow = parsed.matchCount - 1;
        matchBuf->realCount = parsed.matchCount;
    }
    if (parsed.replaceUserIds)
        globals->SetSearchUserIds(parsed.userIds);
    return 0;
}
