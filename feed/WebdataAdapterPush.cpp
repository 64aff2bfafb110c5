// The service's pushed updates of rows already shown: a deal closed, a message deleted or its type
// changed, applied to the list and the search view in place.
#include "feed/WebdataAdapter.h"
#include "feed/WebdataAdapterLog.h"

#include "core/Constants.h"
#include "core/GlobalValUtil.h"
#include "core/JsonText.h"
#include "core/LocalDataStore.h"
#include "core/Log.h"
#include "core/Messages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace {

using WebdataAdapterLog::boolText;
using WebdataAdapterLog::log;

}  // namespace

WebdataAdapter::UpdateOutcome WebdataAdapter::ApplyUpdatePush(const QString& text) {
    UpdateOutcome outcome;
    // An empty text or "0" means no push. The outcome stays all false, and no change message is
    // posted.
    if (text.isEmpty() || text == QLatin1String("0")) {
        log(LogLevel::Error, QStringLiteral("get update msg NULL"));
        return outcome;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    // A body that is not a JSON object also returns before NotifyUpdate.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        log(LogLevel::Error, QStringLiteral("Parse UpdateMsg JSONValue fail"));
        return outcome;
    }
    log(LogLevel::Debug, QStringLiteral("33."));

    const QJsonObject push = document.object();
    auto reportBad = [](const QString& what) {
        log(LogLevel::Error, QStringLiteral("!!! handlePostUpdate Exception:") + what);
    };
    // This is read once, so every id in one push sees the same search state. The search view is
    // touched only while searching.
    const bool searching = mGlobals->mIsSearching.load();
    // A flag is set only when UpdateRowById reports a match, so the outcome says which views hold
    // a changed row.
    auto apply = [&](qint32 kind, qint32 id, qint32 newType) {
        if (UpdateRowById(kind, id, mListView, newType))
            outcome.listChanged = true;
        if (searching && UpdateRowById(kind, id, mSearchView, newType))
            outcome.searchChanged = true;
    };

    bool countOk = true;
    // A bad "count" is only logged, and processing goes on. The ids are read only when count is
    // above zero, whatever the array's length.
    const qint32 count = LocalDataStore::GetJsonInt(push, QStringLiteral("count"), &countOk);
    if (!countOk)
        reportBad(QStringLiteral("\"count\" is not a number"));
    if (count > 0) {
        bool typeOk = true;
        const qint32 type = LocalDataStore::GetJsonInt(push, QStringLiteral("type"), &typeOk);
        if (!typeOk)
            reportBad(QStringLiteral("\"type\" is not a number"));
        const bool known = type == BufQueue::UpdateDeal || type == BufQueue::UpdateDelete ||
                           type == BufQueue::UpdateType;
        const QJsonValue ids = LocalDataStore::GetJsonValue(push, QStringLiteral("ids"));
        // An unknown type or a missing "ids" changes no row but still reaches NotifyUpdate with
        // both flags false.
        if (known && !ids.isUndefined()) {
            if (!ids.isArray())
                reportBad(QStringLiteral("\"ids\" is not an array"));
            // A non-array "ids" is logged, then toArray gives an empty array, so the loop does
            // nothing.
            const QJsonArray list = ids.toArray();
            for (qsizetype i = 0; i < list.size(); ++i) {
                // Deal and delete pushes list bare ids. For example, "ids":[42] applies the push's
                // type to row 42 with newType 0; ids of zero or below are skipped.
                if (type != BufQueue::UpdateType) {
                    bool ok = true;
                    const qint32 id = LocalDataStore::GetJsonArrayInt(ids, qint32(i), &ok);
                    if (!ok) {
                        reportBad(QStringLiteral("ids[%1] is not a message id").arg(i));
                        continue;
                    }
                    if (id > 0)
                        apply(type, id, 0);
                    continue;
                }
                // Type pushes list objects such as {"id":42,"type":3}. Both values must be
                // positive to set row 42's type to 3.
                const QJsonObject element = list.at(i).toObject();
                qint32 id = 0;
                qint32 newType = 0;
                // A malformed element is logged and skipped, and the rest of the array is still
                // applied.
                if (!list.at(i).isObject() ||
                    !JsonText::int32Value(element.value(QLatin1String("id")), id) ||
                    !JsonText::int32Value(element.value(QLatin1String("type")), newType)) {
                    reportBad(QStringLiteral("ids[%1] lacks a numeric \"id\" or \"type\"").arg(i));
                    continue;
                }
                if (id > 0 && newType > 0)
                    apply(BufQueue::UpdateType, id, newType);
            }
        }
    }
    log(LogLevel::Debug, QStringLiteral("66"));
    // Posting comes after all ids, so one push posts each view's message at most once.
    NotifyUpdate(outcome.listChanged, outcome.searchChanged);
    return outcome;
}

// Posts one change message for each view that had a row changed.
void WebdataAdapter::NotifyUpdate(bool isFind, bool isSearchFind) {
    log(LogLevel::Debug,
        QStringLiteral("isFind=%1,isSearchFind=%2").arg(boolText(isFind), boolText(isSearchFind)));
    if (isFind)
        Post(MSG_LIST_DATA_CHANGED, 0, 0);
    if (isSearchFind)
        Post(MSG_SEARCH_DATA_CHANGED, 0, 0);
}
