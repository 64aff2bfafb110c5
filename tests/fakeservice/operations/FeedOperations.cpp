/*
 * Serves the live board's list, new-message and search operations over copies of FakeState's
 * messages, and fills that state with a generated board. Each installed route calls listOperation
 * with its operation and whether it is the own-message variant. listOperation checks the token
 * under the state lock and copies the messages and members, then filters, sorts and pages outside
 * the lock. loadFeedStore and publishLiveMessage draw every value from a QRandomGenerator through
 * pick, cellphone and freightText, so the order of the draws decides the board a seed produces.
 */
#include "tests/fakeservice/operations/FeedOperations.h"

#include "tests/fakeservice/FakeService.h"

#include <QHash>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <map>

namespace {

constexpr int StatusOk = 0;
constexpr int StatusNoToken = 201;
constexpr int StatusTokenInvalid = 203;
constexpr int StatusBadPara = 204;
constexpr int StatusBadUserId = 205;

constexpr int MaxRows = 200;
constexpr int KindFlyBox = 10;
// The own "飞箱" view sends this "type".
constexpr int OwnFlyBoxType = 4;
constexpr int WayAnyKeyword = 1;
constexpr int WayEveryKeyword = 2;

// Page serves list pages, NewMessages the rows above startid, and Search the keyword searches;
// installFeedOperations maps each path onto one of these.
enum class Operation { Page, NewMessages, Search };

FakeReply refuse(int status, const char* msg) {
    return FakeReply::service(status, QJsonValue(), QString::fromLatin1(msg));
}

// Kinds 1 to 4 and KindFlyBox; 0, which board views read as every kind, is not a kind here.
bool isKind(int type) {
    return (type >= 1 && type <= 4) || type == KindFlyBox;
}

// Reads an optional integer field; false when it is there but not an integer.
bool readInt(const QMap<QString, QString>& form, const char* name, qint64& value) {
    // A missing field leaves value at the caller's preset, so callers set a default for every
    // optional field before reading it.
    const auto it = form.constFind(QLatin1String(name));
    if (it == form.cend())
        return true;
    bool ok = false;
    value = it->toLongLong(&ok);
    return ok;
}

bool isNumberKey(const QString& key) {
    // Five to twelve digits and nothing else, so a key such as 13812345 is a phone key, while 1234
    // or a key with a letter is not.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{5,12}$"));
    return digits.match(key).hasMatch();
}

// The keywords "keys[0]", "keys[1]", ... in index order, lower-cased.
QStringList keywords(const FakeRequest& request) {
    static const QRegularExpression keyName(QStringLiteral("^keys\\[([0-9]+)\\]$"));
    // The std::map orders by the numeric index, so keys[10] follows keys[2] instead of sorting as
    // text; a repeated index keeps its first value because emplace leaves an existing entry, and
    // empty values are dropped.
    std::map<int, QString> byIndex;
    for (const auto& [name, value] : request.formPairs()) {
        const QRegularExpressionMatch match = keyName.match(name);
        if (match.hasMatch() && !value.isEmpty())
            byIndex.emplace(match.captured(1).toInt(), value.toLower());
    }
    QStringList keys;
    for (const auto& [index, key] : byIndex)
        keys.append(key);
    return keys;
}

// isAuth is the poster's flag, looked up by the caller; the id is sent as a double because
// QJsonValue holds numbers as doubles.
QJsonObject rowJson(const FakeMessage& message, int isAuth) {
    return QJsonObject{
        {"id", double(message.id)},
        {"type", message.type},
        {"status", message.status},
        {"isauth", isAuth},
        // The service writes some numbers as text; the client reads both.
        {"userid", QString::number(message.userId)},
        {"content", message.content},
        {"post_date", message.addTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))},
        {"appType", message.appType},
    };
}

FakeReply listOperation(FakeState& state, const FakeRequest& request, Operation operation,
                        bool own) {
    if (request.method != "POST")
        return FakeReply::page(405);
    const QMap<QString, QString> form = request.formValues();
    if (form.value(QStringLiteral("token")).isEmpty())
        return refuse(StatusNoToken, "token is empty");

    QList<FakeMessage> messages;
    QHash<qint32, int> isAuth;
    QList<FakeMember> members;
    qint32 memberId = 0;
    {
        // The lock covers only the token lookup and the copies; all later work uses the copies, so
        // the rows below point into the local messages list, which is not changed after this
        // block.
        const auto guard = state.lock();
        FakeMember* member = state.memberForRequest(request);
        if (!member)
            return refuse(StatusTokenInvalid, "token invalid");
        memberId = member->userId;
        messages = state.messages();
        members = state.members();
    }
    for (const FakeMember& member : members)
        isAuth.insert(member.userId, member.isAuth);

    // Omitted fields take these defaults: offset 0, limit MaxRows, no maxMsgId or startid bound,
    // way 1. type and userid stay -1 when missing, so a board view without type is refused below.
    qint64 offset = 0, limit = MaxRows, maxMsgId = 0, startId = 0, way = WayAnyKeyword;
    qint64 type = -1, userId = -1;
    if (!readInt(form, "offset", offset) || !readInt(form, "limit", limit) ||
        !readInt(form, "maxMsgId", maxMsgId) || !readInt(form, "startid", startId) ||
        !readInt(form, "way", way) || !readInt(form, "type", type) ||
        !readInt(form, "userid", userId) || offset < 0 || limit < 1)
        return refuse(StatusBadPara, "para error");
    // A limit of 500, for example, is cut to 200.
    limit = std::min<qint64>(limit, MaxRows);

    int kind = -1;  // -1: every kind
    if (own) {
        if (userId != memberId)
            return refuse(StatusBadUserId, "para userid error");
        // Type 4 maps to KindFlyBox and any other non-negative type is used directly as the kind;
        // a missing or negative type keeps -1, which means every kind of the member's own
        // messages.
        if (type == OwnFlyBoxType)
            kind = KindFlyBox;
        else if (type >= 0)
            kind = int(type);
    } else {
        // Board views accept 0 (every kind) or a kind that isKind accepts: type 10 passes, while
        // type 5 or a missing type gives 204.
        if (type < 0 || (type != 0 && !isKind(int(type))))
            return refuse(StatusBadPara, "para type error");
        kind = type == 0 ? -1 : int(type);
    }

    QStringList keys;
    QList<qint32> foundUsers;
    if (operation == Operation::Search) {
        // way is checked only for searches; list pages ignore it, but readInt still refuses it
        // when it is sent and is not an integer.
        if (way != WayAnyKeyword && way != WayEveryKeyword)
            return refuse(StatusBadPara, "para way error");
        keys = keywords(request);
        if (keys.isEmpty())
            return refuse(StatusBadPara, "para keys error");
        if (way == WayAnyKeyword) {
            // Each member is added at most once because the loop breaks on the first matching key.
            // The two numbers are joined with a blank so that a digit key cannot match across the
            // end of one and the start of the other.
            for (const FakeMember& member : members) {
                const QString phones = member.profile.value("cellphone").toString() + u' ' +
                                       member.profile.value("telephone").toString();
                for (const QString& key : keys) {
                    if (isNumberKey(key) && phones.contains(key)) {
                        foundUsers.append(member.userId);
                        break;
                    }
                }
            }
        }
    }

    auto inView = [&](const FakeMessage& message) {
        if (own && message.userId != memberId)
            return false;
        return kind < 0 || message.type == kind;
    };
    // The content is lower-cased to match the lower-cased keys. With way 2 every key must occur
    // and phone matches play no part. With way 1 any key, or a poster in foundUsers, is enough, so
    // a key holding a member's cellphone finds all of that member's messages even when the text
    // lacks it.
    auto found = [&](const FakeMessage& message) {
        const QString text = message.content.toLower();
        if (way == WayEveryKeyword)
            return std::all_of(keys.cbegin(), keys.cend(),
                               [&](const QString& key) { return text.contains(key); });
        return foundUsers.contains(message.userId) ||
               std::any_of(keys.cbegin(), keys.cend(),
                           [&](const QString& key) { return text.contains(key); });
    };

    QList<const FakeMessage*> rows;
    for (const FakeMessage& message : messages) {
        if (!inView(message))
            continue;
        // New messages ignore maxMsgId and keywords: only the view and an id above startid count,
        // and startid 0 takes the whole view.
        if (operation == Operation::NewMessages) {
            if (message.id > startId)
                rows.append(&message);
            continue;
        }
        // maxMsgId 0 sets no bound; otherwise newer rows are left out, so offsets stay stable
        // while messages arrive.
        if (maxMsgId > 0 && message.id > maxMsgId)
            continue;
        if (operation == Operation::Search && !found(message))
            continue;
        rows.append(&message);
    }

    QJsonObject data;
    QJsonArray detail;
    if (operation == Operation::NewMessages) {
        // The rows are sorted oldest first so that the oldest limit rows are taken, then sent
        // backwards to keep newest first. Example: startid 100, new ids 101 to 105 and limit 2
        // take 101 and 102 and send them as 102, 101.
        std::sort(rows.begin(), rows.end(),
                  [](const FakeMessage* a, const FakeMessage* b) { return a->id < b->id; });
        const qsizetype sent = std::min<qsizetype>(rows.size(), limit);
        for (qsizetype i = sent - 1; i >= 0; --i)
            detail.append(rowJson(*rows[i], isAuth.value(rows[i]->userId)));
    } else {
        // The rows are sorted newest first, then the window from offset to offset + limit is sent:
        // 250 rows with offset 200 and limit 200 send rows 200 to 249, so count is 50 and total is
        // 250.
        std::sort(rows.begin(), rows.end(),
                  [](const FakeMessage* a, const FakeMessage* b) { return a->id > b->id; });
        for (qint64 i = offset; i < rows.size() && i < offset + limit; ++i)
            detail.append(rowJson(*rows[i], isAuth.value(rows[i]->userId)));
        data.insert("total", double(rows.size()));
        // Every way-1 search sends userIds, as an empty array when no phone matched.
        if (operation == Operation::Search && way == WayAnyKeyword) {
            QJsonArray ids;
            for (qint32 id : foundUsers)
                ids.append(id);
            data.insert("userIds", ids);
        }
    }
    data.insert("count", double(detail.size()));
    data.insert("detail", detail);
    return FakeReply::service(StatusOk, data);
}

// --- the generated board -------------------------------------------------------------------

const char* const kCities[] = {"上海", "北京", "广州", "深圳", "杭州", "苏州", "南京",
                               "武汉", "成都", "重庆", "天津", "西安", "郑州", "长沙",
                               "青岛", "宁波", "厦门", "合肥", "昆明", "沈阳", "乌鲁木齐"};
const char* const kGoods[] = {"家具",     "服装",   "电子产品", "钢材", "建材",   "食品",
                              "机械设备", "日用品", "纸箱",     "水果", "冷冻品", "化工原料(非危)"};
const char* const kNames[] = {"张", "李", "王", "赵", "刘", "陈", "杨", "黄", "周", "吴"};

template <typename T, size_t N>
const T& pick(QRandomGenerator& random, const T (&items)[N]) {
    // bounded(int(N)) yields 0 to N-1, so each entry is equally likely.
    return items[random.bounded(int(N))];
}

// The result has eleven digits, a three-digit prefix followed by eight zero-padded digits; for
// example, a draw of 42 adds 00000042.
QString cellphone(QRandomGenerator& random) {
    static const char* const prefixes[] = {"138", "139", "150", "186", "177", "135"};
    return QString::fromLatin1(pick(random, prefixes)) +
           QStringLiteral("%1").arg(random.bounded(100000000), 8, 10, QLatin1Char('0'));
}

// The poster's phone goes into the text, so a search on the number also hits the text. bounded(a,
// b) excludes b: case 4 draws 6 to 14 and gives 6000 to 14000 in steps of 1000. Any kind other
// than 1 to 4, including 10, takes the default text.
QString freightText(QRandomGenerator& random, int kind, const QString& phone) {
    const QString from = QString::fromUtf8(pick(random, kCities));
    const QString to = QString::fromUtf8(pick(random, kCities));
    const QString goods = QString::fromUtf8(pick(random, kGoods));
    QString text;
    switch (kind) {
        case 1:
            text = QStringLiteral("%1→%2 拼箱 %3 %4方 %5吨 今日装车 电话%6")
                       .arg(from, to, goods)
                       .arg(random.bounded(1, 60))
                       .arg(random.bounded(1, 30))
                       .arg(phone);
            break;
        case 2:
            text = QStringLiteral("%1到%2 散货 %3 %4吨 求%5米车  联系%6")
                       .arg(from, to, goods)
                       .arg(random.bounded(5, 40))
                       .arg(random.bounded(4, 18))
                       .arg(phone);
            break;
        case 3:
            text = QStringLiteral("%1—%2 铁路集装箱 %3 每天发车\n%4").arg(from, to, goods, phone);
            break;
        case 4:
            text = QStringLiteral("招聘 A2司机 %1出发 月薪%2元 包吃住\r\n电话：%3")
                       .arg(from)
                       .arg(random.bounded(6, 15) * 1000)
                       .arg(phone);
            break;
        default:
            text = QStringLiteral("飞箱 %1→%2 20GP 空箱调运 Tel %3 微信同号").arg(from, to, phone);
            break;
    }
    // Texts as members type them: some indented, some with runs of blanks or a trailing line.
    switch (random.bounded(6)) {
        case 0:
            text.prepend(QStringLiteral("   "));
            break;
        case 1:
            text.replace(u' ', QStringLiteral("    "));
            break;
        case 2:
            text.append(QStringLiteral("\n\n有意者请联系  "));
            break;
        default:
            break;
    }
    return text;
}

}  // namespace

void installFeedOperations(FakeService& service, FakeState& state) {
    struct Route {
        const char* path;
        Operation operation;
        bool own;
    };
    // Each route is copied into its handler and state is captured by reference, so state must
    // outlive the service's handlers; fast_search and search share Operation::Search.
    static const Route routes[] = {
        {"/vd/msg/get_sub", Operation::Page, false},
        {"/vd/msg/get_self_msgs", Operation::Page, true},
        {"/vd/msg/get_new_msgs", Operation::NewMessages, false},
        {"/vd/msg/get_self_new_msgs", Operation::NewMessages, true},
        {"/vd/msg/fast_search", Operation::Search, false},
        {"/vd/msg/search", Operation::Search, false},
        {"/vd/msg/search_self", Operation::Search, true},
    };
    for (const Route& route : routes) {
        service.setHandler(route.path, [&state, route](const FakeRequest& request) {
            return listOperation(state, request, route.operation, route.own);
        });
    }
}

void loadFeedStore(FakeState& state, const FeedStoreOptions& options) {
    // The lock is held for the whole load. Draws happen in one fixed order, posters first and then
    // messages, so adding, removing or reordering a draw changes every later value and the board
    // for a given seed.
    QRandomGenerator random(options.seed);
    const auto guard = state.lock();

    struct Poster {
        qint32 userId;
        QString phone;
    };
    QList<Poster> posters;
    for (int i = 1; i <= options.posters; ++i) {
        FakeMember member;
        member.userName = QStringLiteral("poster%1").arg(i);
        member.password = QStringLiteral("pw%1").arg(i);
        member.role = 1;
        member.permission = 0x100;  // publishes, no repeat posts
        member.boardPoster = true;
        // About one poster in three is certified.
        member.isAuth = random.bounded(3) == 0 ? 1 : 0;
        const QString phone = cellphone(random);
        member.profile = QJsonObject{
            {"truename", QString::fromUtf8(pick(random, kNames)) + QStringLiteral("先生")},
            {"cellphone", phone},
            {"company", QString::fromUtf8(pick(random, kCities)) + QStringLiteral("物流有限公司")},
        };
        // The phone is kept next to the id from addMember, so each message quotes its own poster's
        // number.
        posters.append(Poster{state.addMember(member)->userId, phone});
    }
    // With no posters there is nobody to post the messages, so none are made.
    if (posters.isEmpty())
        return;

    // The kinds are weighted: kind 1 in three of eight draws, kind 2 in two, and 3, 4 and 10 in
    // one each.
    static const int kinds[] = {1, 1, 1, 2, 2, 3, 4, 10};
    const QDateTime now = QDateTime::currentDateTime();
    // start is midnight of the first day, so days 5 goes back four days, and days below 1 count as
    // 1, which is today only. span is kept at least 1 ms.
    const QDateTime start = now.date().addDays(-(std::max(options.days, 1) - 1)).startOfDay();
    const qint64 span = std::max<qint64>(start.msecsTo(now), 1);
    for (int i = 0; i < options.messages; ++i) {
        const Poster& poster = posters[random.bounded(int(posters.size()))];
        FakeMessage message;
        message.userId = poster.userId;
        message.type = pick(random, kinds);
        const quint32 roll = random.bounded(100);
        // A roll of 0 to 2 gives status 1 and a roll of 3 gives status 2, about 3% and 1% of the
        // messages.
        message.status = roll < 3 ? 1 : roll < 4 ? 2 : 0;
        message.appType = random.bounded(10) < 3 ? 1 : 0;
        message.content = freightText(random, message.type, poster.phone);
        // Evenly spread, oldest first, the last one now.
        message.addTime = start.addMSecs(span * (i + 1) / options.messages);
        // The (i + 1) / messages factor above reaches 1 for the last message: four messages over
        // 400 ms get offsets 100, 200, 300 and 400.
        state.addMessage(message);
    }
}

qint64 publishLiveMessage(FakeState& state, QRandomGenerator& random) {
    // The lock covers both the choice of poster and addMessage. The candidates are copies in a
    // local list, so poster refers to a copy.
    const auto guard = state.lock();
    // Posted by one of the board's generated posters, never by a member logged in now: a member
    // must not find texts on the board under his own name that he never wrote.
    QList<FakeMember> posters;
    for (const FakeMember& member : state.members()) {
        if (member.boardPoster && member.token.isEmpty())
            posters.append(member);
    }
    if (posters.isEmpty())
        return 0;
    const FakeMember& poster = posters[random.bounded(int(posters.size()))];
    // Kind 10 is not in this list, so live messages never take the default text; about one in five
    // is marked appType 1.
    static const int kinds[] = {1, 1, 1, 2, 2, 3, 4};
    FakeMessage message;
    message.userId = poster.userId;
    message.type = pick(random, kinds);
    message.appType = random.bounded(10) < 2 ? 1 : 0;
    message.content = freightText(random, message.type,
                                  poster.profile.value(QStringLiteral("cellphone")).toString());
    // status and addTime are not set here; the value addMessage returns is passed on as the new
    // id.
    return state.addMessage(message);
}
