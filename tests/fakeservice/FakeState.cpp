/*
 * Keeps the in-memory state of a fake service for tests: members with their login tokens, posted
 * messages, repeat-post schedules, chat logs, phone auth codes, the offered release, adverts,
 * documents and auth pictures. The FakeState methods lock one recursive mutex, directly or through
 * the lookup they call, so methods such as forgetSession, carryOutRepeatPosts and loadSampleData
 * can call other locking methods while already holding it. Ids for members, messages, repeat posts
 * and chat logs are assigned from counters when given as zero, and an explicit id pushes its
 * counter past itself. clear resets everything to its starting values, and loadSampleData then
 * adds demo members, messages, schedules, chats and offers on top of whatever is stored.
 */
#include "tests/fakeservice/FakeState.h"

#include "tests/fakeservice/FakeRequest.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <utility>

// Builds a readable summary of a member's publishing rights from role and permission bits. For
// role 6 with permission 0x1FF it gives 150 characters, repeats every 1 minute up to 1000 times,
// plus own repeat times; for role 1 with 0x183 it gives 108 characters, every 3 minutes, up to 100
// times. Only a permission of exactly zero yields the single refusal text.
QString memberRightsText(const FakeMember& member) {
    constexpr int Repeat = 0x80, OneMinute = 0x40, TwoMinutes = 0x20;
    constexpr int PrivilegedRole = 3, OwnRepeatTimesRole = 6;
    if (member.permission == 0)
        return QStringLiteral("may not publish");
    QStringList rights;
    // Role 3 gets 255 characters, role 6 gets 150, and every other role gets 108.
    const int limit = member.role == PrivilegedRole       ? 255
                      : member.role == OwnRepeatTimesRole ? 150
                                                          : 108;
    rights << QStringLiteral("publishes up to %1 characters").arg(limit);
    if (!(member.permission & Repeat)) {
        rights << QStringLiteral("no repeat posts");
    } else {
        // OneMinute is tested before TwoMinutes, so with both bits set the interval is 1 minute;
        // with neither it is 3.
        const int minutes = member.permission & OneMinute    ? 1
                            : member.permission & TwoMinutes ? 2
                                                             : 3;
        int times = 20;
        // The bits are tried from highest to lowest and the first set one wins, so 0x12 gives
        // 1000, not 100; with none of the five set, times stays 20.
        for (const auto& [bit, count] :
             {std::pair{0x10, 1000}, {0x08, 500}, {0x04, 200}, {0x02, 100}, {0x01, 50}}) {
            if (member.permission & bit) {
                times = count;
                break;
            }
        }
        rights << QStringLiteral("repeat posts every %1 minute(s) or more, up to %2 times")
                      .arg(minutes)
                      .arg(times);
    }
    // Role 6 gets the own-repeat-times right only when the Repeat bit is also set, while role 3
    // gets its extra rights regardless of its bits.
    if (member.role == PrivilegedRole)
        rights << QStringLiteral("own repeat times in seconds, minutes or hours (自定义重发)")
               << QStringLiteral(
                      "changes a message's kind (变更类型) and a poster's publishing "
                      "rights (设定发布权限)");
    else if (member.role == OwnRepeatTimesRole && (member.permission & Repeat))
        rights << QStringLiteral("own repeat times in minutes or hours (自定义重发)");
    return rights.join(QStringLiteral("; "));
}

// Lets a caller hold the mutex across several calls or while using a member pointer returned by a
// lookup; because the mutex is recursive, the methods called meanwhile can still lock it.
std::unique_lock<std::recursive_mutex> FakeState::lock() const {
    return std::unique_lock(m_mutex);
}

FakeMember* FakeState::addMember(FakeMember member) {
    std::lock_guard guard(m_mutex);
    // Example: after clear the counter is 10001; a member added with id 20000 moves it to 20001,
    // so the next auto-assigned id cannot collide with that one.
    if (member.userId == 0)
        member.userId = m_nextUserId;
    m_nextUserId = std::max(m_nextUserId, member.userId + 1);
    m_members.push_back(std::move(member));
    // The pointer refers to the stored member, not the argument, so edits through it change the
    // state.
    return &m_members.back();
}

FakeMember* FakeState::memberById(qint32 userId) {
    std::lock_guard guard(m_mutex);
    for (FakeMember& member : m_members) {
        if (member.userId == userId)
            return &member;
    }
    return nullptr;
}

FakeMember* FakeState::memberByName(const QString& userName) {
    std::lock_guard guard(m_mutex);
    for (FakeMember& member : m_members) {
        if (member.userName == userName)
            return &member;
    }
    return nullptr;
}

FakeMember* FakeState::memberByToken(const QString& token) {
    std::lock_guard guard(m_mutex);
    // Cleared tokens are empty strings, so refusing an empty token keeps a request without a token
    // from matching a logged-out member.
    if (token.isEmpty())
        return nullptr;
    for (FakeMember& member : m_members) {
        if (member.token == token)
            return &member;
    }
    return nullptr;
}

// Returns a copy taken under the lock, unlike memberById, whose pointer is read after the lock is
// released unless the caller holds lock().
std::optional<FakeMember> FakeState::memberCopy(qint32 userId) const {
    std::lock_guard guard(m_mutex);
    for (const FakeMember& member : m_members) {
        if (member.userId == userId)
            return member;
    }
    return std::nullopt;
}

QList<FakeMember> FakeState::members() const {
    std::lock_guard guard(m_mutex);
    return QList<FakeMember>(m_members.begin(), m_members.end());
}

QString FakeState::issueToken(FakeMember* member) {
    std::lock_guard guard(m_mutex);
    // A null member gives an empty token, which memberByToken never matches.
    if (!member)
        return {};
    // Random, with a serial so two tokens never coincide.
    quint64 random[2];
    // The result is two random 64-bit values as 16 zero-padded hex digits each, followed by the
    // serial in hex; issuing again replaces the member's previous token, so the older one stops
    // matching.
    QRandomGenerator::system()->fillRange(random);
    member->token = QString::number(random[0], 16).rightJustified(16, '0') +
                    QString::number(random[1], 16).rightJustified(16, '0') +
                    QString::number(++m_tokenSerial, 16);
    return member->token;
}

void FakeState::revokeToken(FakeMember* member) {
    std::lock_guard guard(m_mutex);
    if (member)
        member->token.clear();
}

bool FakeState::forgetSession(const QString& userName) {
    std::lock_guard guard(m_mutex);
    // memberByName locks the same mutex again, which the recursive mutex allows.
    FakeMember* member = memberByName(userName);
    // Returns false both for an unknown name and for a member who has no token.
    if (!member || member->token.isEmpty())
        return false;
    member->token.clear();
    return true;
}

int FakeState::forgetAllSessions() {
    std::lock_guard guard(m_mutex);
    int forgotten = 0;
    for (FakeMember& member : m_members) {
        if (!member.token.isEmpty()) {
            member.token.clear();
            ++forgotten;
        }
    }
    // Counts only members that actually had a token, so a second call right after returns 0.
    return forgotten;
}

FakeMember* FakeState::memberForRequest(const FakeRequest& request) {
    // A request without a token field finds no member, since the empty-token check in
    // memberByToken rejects it.
    return memberByToken(request.field(QStringLiteral("token")));
}

bool FakeState::checkToken(const FakeRequest& request) {
    return memberForRequest(request) != nullptr;
}

qint64 FakeState::addMessage(FakeMessage message) {
    std::lock_guard guard(m_mutex);
    // Same id scheme as members; the returned id is how carryOutRepeatPosts reports what it
    // published.
    if (message.id == 0)
        message.id = m_nextMessageId;
    m_nextMessageId = std::max(m_nextMessageId, message.id + 1);
    // A message without a valid addTime is stamped with the current local time.
    if (!message.addTime.isValid())
        message.addTime = QDateTime::currentDateTime();
    m_messages.append(message);
    return message.id;
}

std::optional<FakeMessage> FakeState::message(qint64 id) const {
    std::lock_guard guard(m_mutex);
    for (const FakeMessage& message : m_messages) {
        if (message.id == id)
            return message;
    }
    return std::nullopt;
}

QList<FakeMessage> FakeState::messages() const {
    std::lock_guard guard(m_mutex);
    return m_messages;
}

// Replaces the whole stored message with the matching id; an unknown id stores nothing and returns
// false.
bool FakeState::updateMessage(const FakeMessage& message) {
    std::lock_guard guard(m_mutex);
    for (FakeMessage& stored : m_messages) {
        if (stored.id == message.id) {
            stored = message;
            return true;
        }
    }
    return false;
}

bool FakeState::removeMessage(qint64 id) {
    std::lock_guard guard(m_mutex);
    // removeIf returns how many were removed, so true means at least one message had that id.
    return m_messages.removeIf([id](const FakeMessage& m) { return m.id == id; }) > 0;
}

// Each named counter starts at start the first time it is asked for and counts up from there:
// nextId("x", 100) returns 100, then 101; later start values are ignored until clear empties the
// counters.
qint64 FakeState::nextId(const QString& counter, qint64 start) {
    std::lock_guard guard(m_mutex);
    auto it = m_counters.find(counter);
    if (it == m_counters.end())
        it = m_counters.insert(counter, start);
    return (*it)++;
}

// The token serial is not reset, so tokens issued after a clear still differ from earlier ones.
void FakeState::clear() {
    std::lock_guard guard(m_mutex);
    m_members.clear();
    m_messages.clear();
    m_counters.clear();
    m_authCodes.clear();
    m_nextUserId = 10001;
    m_nextMessageId = 1;
    m_repeatPosts.clear();
    m_chatLogs.clear();
    m_nextRepeatId = 1;
    m_nextChatLogId = 1;
    m_release = FakeRelease();
    m_textAdverts.clear();
    m_topAdvUrl.clear();
    m_gifAdvert = FakeOfferedFile();
    m_registerOpen = true;
    m_documents.clear();
    m_authPictures.clear();
}

// Does not clear first, so calling it twice adds a second set of sample members with new ids.
void FakeState::loadSampleData() {
    std::lock_guard guard(m_mutex);

    struct SampleMember {
        const char* userName;
        const char* password;
        int role;
        int permission;
        int isAuth;
        const char* trueName;
        const char* company;
        const char* cellphone;
        const char* province;
        const char* city;
    };
    const SampleMember members[] = {
        {"demo", "demo123", 6, 0x1FF, 1, "张伟", "上海远航物流有限公司", "13812345678", "上海",
         "上海"},
        {"carrier", "carrier123", 1, 0x183, 0, "李强", "个体车主", "13987654321", "江苏", "苏州"},
        {"admin", "admin123", 3, 0x1FF, 1, "王芳", "Tovan 运营", "18600001111", "北京", "北京"},
    };
    QList<qint32> ids;
    for (const SampleMember& s : members) {
        FakeMember member;
        member.userName = QString::fromUtf8(s.userName);
        member.password = QString::fromUtf8(s.password);
        member.role = s.role;
        member.permission = s.permission;
        member.isAuth = s.isAuth;
        member.profile = QJsonObject{
            {"truename", QString::fromUtf8(s.trueName)},
            {"company", QString::fromUtf8(s.company)},
            {"cellphone", QString::fromUtf8(s.cellphone)},
            {"province", QString::fromUtf8(s.province)},
            {"city", QString::fromUtf8(s.city)},
        };
        // The ids are kept in sample order so a message's poster index maps to the id the member
        // was actually given.
        ids.append(addMember(member)->userId);
    }

    struct SampleMessage {
        int poster;  // index into members
        int type;
        int appType;
        const char* content;
    };
    const SampleMessage messages[] = {
        {0, 1, 0, "上海到北京 拼箱 3吨 10方 明天装货 电话13812345678"},
        {1, 2, 1, "苏州发广州 散货 钢材25吨 求13米平板车 联系李师傅 139-8765-4321"},
        {0, 3, 0, "郑州铁路集装箱 到乌鲁木齐 40尺 2个 价格面议 021-66668888"},
        {1, 4, 0, "招聘A2驾驶员 跑长途 月薪一万二 包吃住 电话 13987654321"},
        {2, 1, 0, "宁波港拼箱 到成都 每周三发车 欢迎来电 18600001111"},
        {0, 10, 1, "飞箱 深圳到香港 今晚 急 请回电 13812345678"},
    };
    // The six sample messages get times one minute apart, starting an hour ago, so the newest is
    // 55 minutes old.
    const QDateTime base = QDateTime::currentDateTime().addSecs(-3600);
    int minute = 0;
    for (const SampleMessage& s : messages) {
        FakeMessage message;
        message.userId = ids.at(s.poster);
        message.type = s.type;
        message.appType = s.appType;
        message.content = QString::fromUtf8(s.content);
        message.addTime = base.addSecs(60 * minute++);
        addMessage(message);
    }
    loadSampleRepeatsAndChats();
    loadSampleOffers();
}

qint32 FakeState::addRepeatPost(FakeRepeatPost post) {
    std::lock_guard guard(m_mutex);
    if (post.id == 0)
        post.id = m_nextRepeatId;
    // Same id scheme as messages, from a separate counter.
    m_nextRepeatId = std::max(m_nextRepeatId, post.id + 1);
    if (!post.addTime.isValid())
        post.addTime = QDateTime::currentDateTime();
    m_repeatPosts.append(post);
    return post.id;
}

QList<FakeRepeatPost> FakeState::repeatPosts(qint32 userId) const {
    std::lock_guard guard(m_mutex);
    QList<FakeRepeatPost> posts;
    for (const FakeRepeatPost& post : m_repeatPosts) {
        if (post.userId == userId)
            posts.append(post);
    }
    return posts;
}

std::optional<FakeRepeatPost> FakeState::repeatPost(qint32 id) const {
    std::lock_guard guard(m_mutex);
    for (const FakeRepeatPost& post : m_repeatPosts) {
        if (post.id == id)
            return post;
    }
    return std::nullopt;
}

int FakeState::removeRepeatPosts(qint32 userId, const QList<qint32>& ids) {
    std::lock_guard guard(m_mutex);
    return int(m_repeatPosts.removeIf([&](const FakeRepeatPost& post) {
        return post.userId == userId && ids.contains(post.id);
    }));
}

// Publishes at most one copy per due schedule per call, without catching up on missed intervals.
// Example: lastPost 10:00 with interval 300 is due from 10:05; a call at 10:20 posts one copy,
// sets lastPost to 10:20 and lowers remainTimes by one.
QList<qint64> FakeState::carryOutRepeatPosts(const QDateTime& now) {
    std::lock_guard guard(m_mutex);
    QList<qint64> published;
    for (FakeRepeatPost& post : m_repeatPosts) {
        // Schedules with no repeats left or no positive interval are skipped rather than removed.
        if (post.remainTimes <= 0 || post.timeInterval <= 0)
            continue;
        // A schedule that has never posted counts its interval from when it was added.
        const QDateTime since = post.lastPost.isValid() ? post.lastPost : post.addTime;
        if (since.addSecs(post.timeInterval) > now)
            continue;
        // The message's text as posted (line breaks and all); the schedule's own one-line text
        // when the message is gone.
        const std::optional<FakeMessage> parent = message(post.parentId);
        FakeMessage copy;
        copy.userId = post.userId;
        copy.type = post.type;
        copy.appType = parent ? parent->appType : 0;
        copy.content = parent ? parent->content : post.content;
        copy.addTime = now;
        // addMessage appends to m_messages, not m_repeatPosts, so the loop over the schedules is
        // not disturbed; the returned ids come in schedule order.
        published.append(addMessage(copy));
        post.lastPost = now;
        --post.remainTimes;
    }
    return published;
}

int FakeState::removeAllRepeatPosts(qint32 userId) {
    std::lock_guard guard(m_mutex);
    return int(m_repeatPosts.removeIf(
        [userId](const FakeRepeatPost& post) { return post.userId == userId; }));
}

qint64 FakeState::addChatLog(FakeChatLog log) {
    std::lock_guard guard(m_mutex);
    if (log.messageId == 0)
        log.messageId = m_nextChatLogId;
    // Same id scheme, kept in messageId; a zero createDate is replaced by the current time in
    // milliseconds since the epoch.
    m_nextChatLogId = std::max(m_nextChatLogId, log.messageId + 1);
    if (log.createDate == 0)
        log.createDate = QDateTime::currentMSecsSinceEpoch();
    m_chatLogs.append(log);
    return log.messageId;
}

QList<FakeChatLog> FakeState::chatLogs() const {
    std::lock_guard guard(m_mutex);
    return m_chatLogs;
}

void FakeState::loadSampleRepeatsAndChats() {
    std::lock_guard guard(m_mutex);
    const FakeMember* demo = memberByName(QStringLiteral("demo"));
    const FakeMember* carrier = memberByName(QStringLiteral("carrier"));
    const FakeMember* admin = memberByName(QStringLiteral("admin"));
    // Needs the three sample members by name; without any of them nothing is added.
    if (!demo || !carrier || !admin)
        return;

    // demo's first message is repeated every 5 minutes, 10 times.
    const QList<FakeMessage>& messages = m_messages;
    // Walks messages in stored order and stops at demo's first one, so only one schedule is made.
    for (const FakeMessage& message : messages) {
        if (message.userId != demo->userId)
            continue;
        FakeRepeatPost post;
        post.userId = demo->userId;
        post.parentId = message.id;
        post.type = message.type;
        post.content = message.content;
        post.timeType = 4;
        post.timeInterval = 300;
        post.times = 10;
        post.remainTimes = 7;
        post.addTime = message.addTime;
        // Its next copy comes one interval after the start, not all the missed ones at once.
        post.lastPost = QDateTime::currentDateTime();
        addRepeatPost(post);
        break;
    }

    // A conversation long enough for a few pages of history, and a shorter one.
    const char* const lines[] = {
        "你好，上海到北京的拼箱还有位置吗？",
        "有的，还能装3吨左右。",
        "价格怎么算？",
        "按方算，每方180元。",
        "好的，明天几点装货？",
        "上午9点，地址稍后发你。",
    };
    // Eight rounds of the six lines give 48 chat logs, one minute apart from three hours ago, then
    // the notice at minute 48 and the reply at minute 49.
    const qint64 start = QDateTime::currentMSecsSinceEpoch() - 3 * 3600 * 1000;
    int minute = 0;
    for (int round = 0; round < 8; ++round) {
        // Reset each round; with six lines the exchange still alternates cleanly from round to
        // round, the carrier always opening.
        bool fromCarrier = true;
        for (const char* line : lines) {
            FakeChatLog log;
            log.sender = fromCarrier ? carrier->userName : demo->userName;
            log.receiver = fromCarrier ? demo->userName : carrier->userName;
            log.createDate = start + qint64(minute++) * 60 * 1000;
            log.content = QString::fromUtf8(line);
            addChatLog(log);
            fromCarrier = !fromCarrier;
        }
    }
    FakeChatLog notice;
    notice.sender = admin->userName;
    notice.receiver = demo->userName;
    notice.createDate = start + qint64(minute++) * 60 * 1000;
    notice.content = QString::fromUtf8("您的认证资料已收到，1-2个工作日内完成审核。");
    addChatLog(notice);
    FakeChatLog reply;
    reply.sender = demo->userName;
    reply.receiver = admin->userName;
    reply.createDate = start + qint64(minute++) * 60 * 1000;
    reply.content = QString::fromUtf8("好的，谢谢！");
    addChatLog(reply);
}

QString FakeState::issueAuthCode(const QString& phone) {
    std::lock_guard guard(m_mutex);
    // bounded excludes its upper limit, so the code is always six digits, 100000 to 999999; a new
    // code for the same phone replaces the old one.
    const QString code = QString::number(QRandomGenerator::system()->bounded(100000, 1000000));
    m_authCodes.insert(phone, code);
    return code;
}

QString FakeState::sentAuthCode(const QString& phone) const {
    std::lock_guard guard(m_mutex);
    // A phone with no code gives an empty string.
    return m_authCodes.value(phone);
}

bool FakeState::takeAuthCode(const QString& phone, const QString& code) {
    std::lock_guard guard(m_mutex);
    const auto it = m_authCodes.constFind(phone);
    // An empty code is never accepted; a wrong code leaves the stored one in place, so it can be
    // tried again.
    if (code.isEmpty() || it == m_authCodes.constEnd() || *it != code)
        return false;
    // A matching code is erased, so each code is accepted at most once.
    m_authCodes.erase(it);
    return true;
}

void FakeState::setRelease(FakeRelease release) {
    std::lock_guard guard(m_mutex);
    m_release = std::move(release);
}

FakeRelease FakeState::release() const {
    std::lock_guard guard(m_mutex);
    return m_release;
}

// The text adverts and the top URL are always replaced together.
void FakeState::setTextAdverts(QList<FakeTextAdvert> adverts, QString topAdvUrl) {
    std::lock_guard guard(m_mutex);
    m_textAdverts = std::move(adverts);
    m_topAdvUrl = std::move(topAdvUrl);
}

QList<FakeTextAdvert> FakeState::textAdverts() const {
    std::lock_guard guard(m_mutex);
    return m_textAdverts;
}

QString FakeState::topAdvUrl() const {
    std::lock_guard guard(m_mutex);
    return m_topAdvUrl;
}

void FakeState::setGifAdvert(FakeOfferedFile advert) {
    std::lock_guard guard(m_mutex);
    m_gifAdvert = std::move(advert);
}

FakeOfferedFile FakeState::gifAdvert() const {
    std::lock_guard guard(m_mutex);
    return m_gifAdvert;
}

void FakeState::setRegisterOpen(bool open) {
    std::lock_guard guard(m_mutex);
    m_registerOpen = open;
}

bool FakeState::registerOpen() const {
    std::lock_guard guard(m_mutex);
    return m_registerOpen;
}

void FakeState::setDocument(int kind, FakeOfferedFile document) {
    std::lock_guard guard(m_mutex);
    // One document per kind; setting a kind again replaces it.
    m_documents.insert(kind, std::move(document));
}

std::optional<FakeOfferedFile> FakeState::document(int kind) const {
    std::lock_guard guard(m_mutex);
    const auto it = m_documents.constFind(kind);
    if (it == m_documents.constEnd())
        return std::nullopt;
    return *it;
}

void FakeState::addAuthPicture(qint32 userId, FakeAuthPicture picture) {
    std::lock_guard guard(m_mutex);
    // Pictures accumulate per user in the order added; nothing is replaced.
    m_authPictures[userId].append(std::move(picture));
}

QList<FakeAuthPicture> FakeState::authPictures(qint32 userId) const {
    std::lock_guard guard(m_mutex);
    return m_authPictures.value(userId);
}

bool FakeState::setAuthStatus(qint32 userId, int kind, int status) {
    std::lock_guard guard(m_mutex);
    // operator[] creates an empty list for a user with no pictures, and the function then returns
    // false.
    QList<FakeAuthPicture>& pictures = m_authPictures[userId];
    // Searches from the end, so only the most recently added picture of that kind gets the new
    // status.
    for (auto it = pictures.rbegin(); it != pictures.rend(); ++it) {
        if (it->kind == kind) {
            it->status = status;
            return true;
        }
    }
    return false;
}

// Overwrites the release, the adverts, the GIF advert and document kind 1 without touching other
// documents.
void FakeState::loadSampleOffers() {
    std::lock_guard guard(m_mutex);
    FakeRelease release;
    release.versionCode = QStringLiteral("1.0.0.0");
    release.name = QStringLiteral("tovan");
    release.releaseDate = QStringLiteral("2024-01-01");
    m_release = release;

    m_textAdverts = {
        {1, QString::fromUtf8("上海—北京 整车零担 每日发车"),
         QString::fromUtf8("上海至北京整车、零担专线，每日发车，全程跟踪。"),
         QStringLiteral("https://example.com/adverts/1")},
        {2, QString::fromUtf8("拼箱舱位 特价中"),
         QString::fromUtf8("本周拼箱舱位特价，欢迎来电咨询。"),
         QStringLiteral("https://example.com/adverts/2")},
    };
    m_topAdvUrl = QStringLiteral("https://example.com/adverts/top");

    FakeOfferedFile advert;
    advert.version = 1;
    advert.name = QStringLiteral("adgif_1.gif");
    // The animated banner made by scripts/make-demo-advert.sh, built into the program.
    QFile banner(QStringLiteral(":/fakeservice/demo-advert.gif"));
    // If the resource cannot be opened, the advert is still stored, with empty content.
    if (banner.open(QIODevice::ReadOnly))
        advert.content = banner.readAll();
    m_gifAdvert = advert;

    FakeOfferedFile promise;
    promise.name = QString::fromUtf8("承诺书.doc");
    // The document content is the UTF-8 bytes of this text, stored under kind 1.
    promise.content = QString::fromUtf8("承诺书\n\n本人承诺所提交的认证资料真实有效。\n").toUtf8();
    m_documents.insert(1, promise);
}
