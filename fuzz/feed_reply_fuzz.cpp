// The feed's readers of outside text: the list-page, new-message and search replies
// (Webapi_getData_New) and the bodies of the update pushes (WebdataAdapter::ApplyUpdatePush).
// The first byte picks the reader (and, for replies, the request type and view).
//
// Promises:
// - A reply that fails to parse changes no earlier result: the counts and ids are as the previous
//   reply left them, and each lent buffer either holds that reply's rows and window or no valid
//   row at all (rows are read in place, so a failed read gives the buffer up; never a mix).
// - A push never moves, adds or drops a row: both views keep their windows and their rows' ids
//   in order, and only a row's status or type (with its icon) may change.
#include "core/GlobalValUtil.h"
#include "feed/Webapi_getData_New.h"
#include "feed/WebdataAdapter.h"
#include "fuzz/FuzzSupport.h"
#include "webapi/BufQueue.h"
#include "webapi/RequestTypes.h"

#include <QDebug>

#include <memory>

namespace {

struct BufferState {
    QString window;
    QList<postinfo2_tag> rows;
    bool operator==(const BufferState&) const = default;
    // As `before` left it, or given up: no valid row.
    bool keptOrEmptied(const BufferState& before) const {
        return *this == before || rows.isEmpty();
    }
};

struct Snapshot {
    QString scalars;
    BufferState data;
    BufferState match;
};

QList<postinfo2_tag> validRows(const BufQueue& buf) {
    QList<postinfo2_tag> rows;
    for (qint32 i = 0; i < buf.realCount; ++i)
        rows.append(*buf.rowAt(i));
    return rows;
}

Snapshot state(const Webapi_getData_New& request, const BufQueue& data, const BufQueue& match) {
    Snapshot out;
    QDebug(&out.scalars) << request.total << request.maxId << request.newCount << request.hasMatch
                         << request.firstMatchId << request.matchCount;
    QDebug(&out.data.window) << data.TopRow << data.lastRow << data.realCount;
    QDebug(&out.match.window) << match.TopRow << match.lastRow << match.realCount;
    out.data.rows = validRows(data);
    out.match.rows = validRows(match);
    return out;
}

bool parse(Webapi_getData_New& request, const QByteArray& reply) {
    try {
        request.ParseResponse(QString::fromUtf8(reply));
        return true;
    } catch (...) {
        return false;
    }
}

void fuzzReply(quint8 selector, const FuzzSupport::Split& input) {
    static GlobalValUtil globals;
    static const qint32 kTypes[] = {REQ_GET_DATA, REQ_GET_NEW_DATA, REQ_SEARCH_DATA};
    static const qint32 kViews[] = {0, 1, 2, 3, 4, 10, 20, 21};
    globals.mIsSearching = (selector & 0x80) != 0;
    globals.mWay = 1 + (selector >> 6 & 1);
    BufQueue data(BufQueue::kDefaultRows, 1);
    BufQueue match(BufQueue::kDefaultRows, 2);
    Webapi_getData_New request(nullptr, kTypes[selector % 3]);
    request.SetPara(QString(), 0, kViews[(selector >> 2) % 8]);
    request.globals = &globals;
    request.today = QStringLiteral("2024-06-11");
    request.dataBuf = &data;
    request.matchBuf = request.apiType == REQ_GET_NEW_DATA ? &match : nullptr;
    request.GetRequestPara();

    parse(request, input.first);
    FUZZ_PROMISE(data.realCount >= 0 && data.realCount <= data.rowCount(), QByteArray());
    if (!input.hasSecond)
        return;
    const Snapshot before = state(request, data, match);
    if (!parse(request, input.second)) {
        const Snapshot after = state(request, data, match);
        const QByteArray detail = "before: " + before.scalars.toUtf8() +
                                  before.data.window.toUtf8() + before.match.window.toUtf8() +
                                  "\nafter:  " + after.scalars.toUtf8() +
                                  after.data.window.toUtf8() + after.match.window.toUtf8();
        FUZZ_PROMISE(after.scalars == before.scalars, detail);
        FUZZ_PROMISE(after.data.keptOrEmptied(before.data), detail);
        FUZZ_PROMISE(after.match.keptOrEmptied(before.match), detail);
    }
}

struct Shape {
    qint32 topRow;
    qint32 realCount;
    QList<qint32> ids;
    bool operator==(const Shape&) const = default;
};

Shape shape(const BufQueue& view) {
    const BufQueue::Window window = view.window();
    Shape out{window.topRow, window.realCount, {}};
    for (qint32 i = 0; i < window.realCount; ++i)
        out.ids.append(view.rowAt(i)->id);
    return out;
}

// The rows a view holds before a push: ids 100 down to 41, one of them twice.
void fillView(BufQueue& view) {
    BufQueue source(BufQueue::kDefaultRows, 1);
    for (qint32 i = 0; i < 60; ++i) {
        postinfo2_tag& row = *source.rowAt(i);
        row = postinfo2_tag{};
        row.id = i == 7 ? 95 : 100 - i;
        row.userid = 500 + i;
        row.type = 1 + i % 4;
        row.content = QStringLiteral("row %1").arg(i);
    }
    source.realCount = 60;
    source.lastRow = 59;
    view.CopyFrom(source);
}

void fuzzPush(quint8 selector, const QByteArray& body) {
    static GlobalValUtil globals;
    static std::unique_ptr<WebdataAdapter> adapter = [] {
        WebdataAdapter::Options options;
        options.globals = &globals;
        options.startThreads = false;
        return std::make_unique<WebdataAdapter>(options);
    }();
    globals.mIsSearching = (selector & 1) != 0;
    fillView(adapter->mListView);
    fillView(adapter->mSearchView);
    const Shape list = shape(adapter->mListView);
    const Shape search = shape(adapter->mSearchView);
    const QList<postinfo2_tag> rowsBefore = validRows(adapter->mListView);

    adapter->ApplyUpdatePush(QString::fromUtf8(body));

    FUZZ_PROMISE(shape(adapter->mListView) == list, body);
    FUZZ_PROMISE(shape(adapter->mSearchView) == search, body);
    const QList<postinfo2_tag> rowsAfter = validRows(adapter->mListView);
    for (qsizetype i = 0; i < rowsAfter.size(); ++i) {
        postinfo2_tag expected = rowsBefore[i];
        expected.status = rowsAfter[i].status;
        expected.type = rowsAfter[i].type;
        expected.typeIcon = rowsAfter[i].typeIcon;
        FUZZ_PROMISE(rowsAfter[i] == expected, body);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::usePrivateFolders();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FuzzSupport::Split input = FuzzSupport::split(data, size);
    // Even selectors read replies, odd ones push bodies.
    if (input.selector % 2 == 0)
        fuzzReply(input.selector >> 1, input);
    else
        fuzzPush(input.selector >> 1, input.first);
    return 0;
}
