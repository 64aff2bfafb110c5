#pragma once

#include "webapi/Webapi_base_New.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

class BufQueue;
class GlobalValUtil;
class ServiceUrlTable;
struct postinfo2_tag;

// The feed's one request class: a list page (REQ_GET_DATA), the messages newer than the newest
// known one (REQ_GET_NEW_DATA) or a search page (REQ_SEARCH_DATA). The feed makes one object per
// request on its timer thread, lends it reply buffers, sets the body built by ParaUtil, runs it
// and deletes it; the result reaches the callback on that thread before Run returns.
//
// The reply's rows go into `dataBuf` (and, for new messages while a search is active, the rows
// that match the search into `matchBuf`). The buffers are lent, not owned, and filled without
// their lock. The rows, the window and every result field are committed only when the whole
// reply has been read: a reply that fails to parse (ERR_PARSE_REPLY) leaves both buffers empty.
class Webapi_getData_New : public Webapi_base_New {
public:
    using Webapi_base_New::Exchange;
    using Webapi_base_New::ExchangeResult;

    // Rows one reply may carry (the size of a reply buffer).
    static constexpr qint32 kMaxRows = 200;
    // The first own-message view code (20 own messages, 21 own "飞箱" messages).
    static constexpr qint32 kOwnViewType = 20;

    // `apiType` is REQ_GET_DATA, REQ_GET_NEW_DATA or REQ_SEARCH_DATA.
    Webapi_getData_New(WebAPI_Callback* callback, qint32 apiType);
    ~Webapi_getData_New() override;

    // The form body, the list index of the first row asked for, and the view (view code - 1).
    void SetPara(const QString& body, qint32 offset, qint32 msgType);

    // Run with another exchange in place of the HTTPS one (tests, benchmarks); an empty
    // `exchange` runs the real one.
    void RunWith(const Exchange& exchange);

    // --- overridden operations ---------------------------------------------------------------
    void OnResponse(qint32 status) override;
    void SignalSuccess(const QString& text) override;
    void SignalFailure(const QString& text) override;
    CRequestPara* GetRequestPara() override;
    qint32 ParseResponse(const QString& reply) override;

    // The address for the request type and view: host root + "/vd/msg/...". Empty when no URL
    // table is known.
    QByteArray BuildUrl() const;
    // The path alone ("msg/get_sub", ...), from the type, the view and (for searches outside
    // the own-message views) the search path selector: 1 "msg/search", otherwise
    // "msg/fast_search".
    static QByteArray PathFor(qint32 apiType, qint32 msgType, qint32 searchApi);

    // The three icons of a row stored for view `msgType`; `selfUserId` is the logged-in member.
    static void SetRowIcons(postinfo2_tag& row, qint32 msgType, qint32 appType, qint32 selfUserId);
    // A row's display date: "null" as it is, otherwise FormatPostDate against `today`.
    static QString ShowDate(const QString& postDate, const QString& today);
    // The new row matches the active search (keywords by `way`, or for way 1 a poster among the
    // last search reply's user ids).
    bool MatchRow(const postinfo2_tag& row) const;

    // --- fields ------------------------------------------------------------------------------
    BufQueue* dataBuf = nullptr;   // receives the reply's rows; lent, not owned
    BufQueue* matchBuf = nullptr;  // new messages only: the rows matching the active search
    qint32 signalThreadId = -1;
    qint32 signalState = -1;
    qint32 offset = 0;   // list index of the first row asked for
    qint32 msgType = 0;  // view code - 1: 0-4, 10, and the own-message views 20 and 21
    qint32 total = 0;    // "total" of a list or search page
    qint32 maxId = 0;    // id of the first row, for new messages and pages at offset 0
    qint32 apiType = 0;  // REQ_GET_DATA, REQ_GET_NEW_DATA or REQ_SEARCH_DATA
    QByteArray url;
    QString body;
    qint32 newCount = 0;  // "count" of a new-message reply
    bool hasMatch = false;
    qint32 firstMatchId = 0;
    qint32 matchCount = 0;

    // Where the object reads the session state and the URL table; the process-wide instances
    // unless a test gives its own. Either may be null (no search, no member, no address).
    GlobalValUtil* globals = nullptr;
    ServiceUrlTable* urlTable = nullptr;
    // The date rows are shortened against ("yyyy-MM-dd"); empty: the current local date.
    QString today;

private:
    struct Parsed;
    void ParseRows(const QJsonValue& detail, Parsed& parsed) const;
};
