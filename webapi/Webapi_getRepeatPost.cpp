/*
 * Lists a member's repeat-post schedules. GetRequestPara posts token and userid. ParseResponse
 * reads every detail entry into a local list, turns each addTime into seconds, sorts newest first
 * and only then replaces mList. OnResponse reports REQ_GET_REPEAT_POST, and GetCount and GetItem
 * read the stored list afterwards. CompareRepeatPostTime expresses the same order as a signed
 * difference.
 */
#include "webapi/Webapi_getRepeatPost.h"

#include "core/FormEncoding.h"
#include "core/TextRoutines.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <limits>

namespace {

// The length of "yyyy-MM-dd hh:mm:ss"; anything after it, such as fractions of a second, is
// ignored.
constexpr int kAddTimeLength = 19;

}  // namespace

Webapi_getRepeatPost::Webapi_getRepeatPost(WebAPI_Callback* callback) : Webapi_base_New(callback) {}

void Webapi_getRepeatPost::OnResponse(qint32 status) {
    Deliver(REQ_GET_REPEAT_POST, status);
}

CRequestPara* Webapi_getRepeatPost::GetRequestPara() {
    return FormPost(ServiceUrl::GetRepeatUploadStatus,
                    FormEncoding::pair(u"token", QString::fromUtf8(mPara.token)) + u'&' +
                        FormEncoding::pair(u"userid", QString::number(mPara.userid)));
}

qint32 Webapi_getRepeatPost::ParseResponse(const QString& reply) {
    const ReplyEnvelope envelope = ParseEnvelope(reply);
    if (envelope.status != 0)
        return envelope.status;
    const QJsonObject data = DataObject(envelope, "repeat list");
    const qint32 count = ReadInt(data, QStringLiteral("count"));

    // Read everything into a new list first; the object's list changes only at the end.
    QList<repeatpostinfo_tag> list;
    // A count of 0 or less yields an empty list, which still replaces the old one below.
    if (count > 0) {
        const QJsonValue detail = data.value(QStringLiteral("detail"));
        if (!detail.isArray())
            throw ParseError("repeat list: \"detail\" is not an array");
        // Every element counts, whatever "count" says.
        const QJsonArray elements = detail.toArray();
        for (const QJsonObject& entry : ObjectsOf(elements, "repeat list")) {
            repeatpostinfo_tag item;
            item.id = ReadInt(entry, QStringLiteral("id"));
            item.type = ReadInt(entry, QStringLiteral("type"));
            item.content = TextRoutines::NormalizeText(ReadText(entry, QStringLiteral("content")));
            item.time_type = ReadInt(entry, QStringLiteral("time_type"));
            item.times = ReadInt(entry, QStringLiteral("times"));
            item.remain_times = ReadInt(entry, QStringLiteral("remain_times"));
            item.time_interval = ReadInt(entry, QStringLiteral("time_interval"));
            item.addTime = ReadText(entry, QStringLiteral("addTime"));
            list.append(item);
        }
    }

    // Every time is read before the sort, so the sort compares valid keys only and a bad time
    // fails the whole reply. Equal times keep the reply's order.
    struct Keyed {
        qint64 seconds;
        repeatpostinfo_tag item;
    };
    QList<Keyed> keyed;
    keyed.reserve(list.size());
    for (const repeatpostinfo_tag& item : std::as_const(list)) {
        qint64 seconds = 0;
        if (!AddTimeSeconds(item.addTime, seconds))
            throw ParseError("repeat list: an \"addTime\" is not a time");
        keyed.append({seconds, item});
    }
    // stable_sort with a greater-than test puts later times first: 12:00:05 comes before 12:00:00,
    // and two equal times keep the reply's order.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const Keyed& a, const Keyed& b) { return a.seconds > b.seconds; });

    // Reached only after every entry has parsed, so an exception above leaves mList untouched.
    ClearItems();
    for (const Keyed& k : std::as_const(keyed))
        AddItem(k.item);
    return envelope.status;
}

qint32 Webapi_getRepeatPost::GetCount() const {
    return qint32(mList.size());
}

repeatpostinfo_tag Webapi_getRepeatPost::GetItem(qint32 index) const {
    // An index out of range gives a default record rather than an error, for example index 3 of a
    // 3-item list.
    if (index < 0 || index >= mList.size())
        return repeatpostinfo_tag();
    return mList.at(index);
}

void Webapi_getRepeatPost::AddItem(const repeatpostinfo_tag& item) {
    mList.append(item);
}

void Webapi_getRepeatPost::ClearItems() {
    mList.clear();
}

bool Webapi_getRepeatPost::AddTimeSeconds(const QString& addTime, qint64& seconds) {
    // Shorter text cannot hold the full pattern, so a date without its time is rejected.
    if (addTime.size() < kAddTimeLength)
        return false;
    const QDateTime time =
        QDateTime::fromString(addTime.left(kAddTimeLength), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (!time.isValid())
        return false;
    // The text is read as local time, so the seconds depend on the machine's time zone; the sort
    // only needs the order between entries.
    seconds = time.toSecsSinceEpoch();
    return true;
}

qint32 Webapi_getRepeatPost::CompareRepeatPostTime(const repeatpostinfo_tag& a,
                                                   const repeatpostinfo_tag& b) {
    qint64 secondsA = 0;
    qint64 secondsB = 0;
    if (!AddTimeSeconds(a.addTime, secondsA) || !AddTimeSeconds(b.addTime, secondsB))
        throw ParseError("repeat list: an \"addTime\" is not a time");
    // The difference is computed in 64 bits and then clamped, so times far apart cannot overflow
    // the 32-bit result; b one hour later than a gives 3600, placing b first.
    const qint64 difference = secondsB - secondsA;
    return qint32(std::clamp<qint64>(difference, std::numeric_limits<qint32>::min(),
                                     std::numeric_limits<qint32>::max()));
}
