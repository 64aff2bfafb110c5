#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <deque>
#include <mutex>
#include <optional>

struct FakeRequest;

// A member account of the fake service.
struct FakeMember {
    qint32 userId = 0;
    QString userName{};
    QString password{};
    QString token{};  // empty while logged out
    int role = 0;
    int permission = 0;
    int isAuth = 0;
    QJsonObject profile{};     // the profile members as the service returns them ("truename", ...)
    QString deviceId{};        // the device the account is bound to; empty: any device may log in
    bool disabled = false;     // a stopped account: every login is refused
    bool keepRepeat = true;    // the last logout asked to keep re-posting while offline
    QJsonObject config{};      // "refreshTime", "viewAdminRepeat", "scrollTimeout" of a login reply
    bool boardPoster = false;  // one of the generated posters of the live board (loadFeedStore)
};

// What the member may do in the client, by role and publishing-rights mask, in one line for the
// demo's members table (e.g. "publishes up to 108 characters; repeat posts ...").
QString memberRightsText(const FakeMember& member);

// A message on the board.
struct FakeMessage {
    qint64 id = 0;
    qint32 userId = 0;
    int type = 0;  // 1 拼箱, 2 散货, 3 铁路, 4 车聘, 10 飞箱
    int status = 0;
    int appType = 0;  // not 0 when posted from the phone app
    QString content{};
    QDateTime addTime{};
};

// A repeat-post schedule: the service publishes message parentId again every timeInterval
// seconds until remainTimes reaches 0 (see FakeState::carryOutRepeatPosts).
struct FakeRepeatPost {
    qint32 id = 0;
    qint32 userId = 0;
    qint64 parentId = 0;
    int type = 0;
    QString content{};
    int timeType = 0;  // 1-8 a preset of the publish dialog, 99 a typed interval
    int timeInterval = 0;
    int times = 0;
    int remainTimes = 0;
    QDateTime addTime{};
    QDateTime lastPost{};  // when it was last published again; invalid: not yet (addTime counts)
};

// One stored chat message between two members.
struct FakeChatLog {
    qint64 messageId = 0;
    QString sender{};
    QString receiver{};
    qint64 createDate = 0;  // milliseconds since 1970
    QString content{};
};

// The program release that "other/check_app_update" offers. The file is served by the service
// itself unless downloadUrl names another address; sizeInReply -1 announces the file's true size.
struct FakeRelease {
    QString versionCode = QStringLiteral("0.0.0.0");
    QString name{};
    QString releaseDate{};
    QByteArray content{};
    qint64 sizeInReply = -1;
    QByteArray downloadUrl{};
};

// One text advert of the bottom bar.
struct FakeTextAdvert {
    qint32 id = 0;
    QString shortMsg{};
    QString fullMsg{};
    QString url{};
};

// The picture advert, a document offered for download: the same rules as FakeRelease.
struct FakeOfferedFile {
    qint32 version = 0;  // the picture advert's number; unused for documents
    QString name{};
    QByteArray content{};
    qint64 sizeInReply = -1;
    QByteArray downloadUrl{};
};

// One certification picture a member uploaded, with the service's state of its kind
// (1 received and waiting, 2 accepted, 3 refused).
struct FakeAuthPicture {
    int kind = 0;
    int status = 1;
    QByteArray fileName{};
    QByteArray data{};
};

// The in-memory data the operations share: members with their tokens, messages and id
// counters. Every method locks; operations that read or change several things at once, or keep
// a FakeMember* across calls, hold lock() for that whole time. Members live at fixed addresses
// until clear(), so a pointer handed out stays valid while the state is not cleared.
class FakeState {
public:
    FakeState() = default;
    FakeState(const FakeState&) = delete;
    FakeState& operator=(const FakeState&) = delete;

    // The state's lock, for a sequence of calls that must not interleave with other threads.
    std::unique_lock<std::recursive_mutex> lock() const;

    // Adds a member; a userId of 0 takes the next free id. Returns the stored member.
    FakeMember* addMember(FakeMember member);
    FakeMember* memberById(qint32 userId);
    FakeMember* memberByName(const QString& userName);
    // The member holding this token; null for an empty or unknown token.
    FakeMember* memberByToken(const QString& token);
    // Copies, for readers on other threads.
    std::optional<FakeMember> memberCopy(qint32 userId) const;
    QList<FakeMember> members() const;

    // Gives the member a fresh token (the old one stops working) and returns it.
    QString issueToken(FakeMember* member);
    void revokeToken(FakeMember* member);
    // Forgets the session of the member with this name, as the service does when he logs in on
    // another computer or his token expires: his token stops working. False when he has none.
    bool forgetSession(const QString& userName);
    // Forgets every member's session, as a restarted service does; returns how many there were.
    int forgetAllSessions();

    // The member whose token the request carries (the form, multipart or JSON field "token");
    // null when there is none or it is unknown.
    FakeMember* memberForRequest(const FakeRequest& request);
    bool checkToken(const FakeRequest& request);

    // Adds a message; an id of 0 takes the next id, an invalid addTime the current time.
    qint64 addMessage(FakeMessage message);
    std::optional<FakeMessage> message(qint64 id) const;
    // All messages, oldest first.
    QList<FakeMessage> messages() const;
    bool updateMessage(const FakeMessage& message);
    bool removeMessage(qint64 id);

    // The next value of a named counter, starting at start (for ids of later record kinds).
    qint64 nextId(const QString& counter, qint64 start = 1);

    // SMS verification codes, one per phone number: issuing replaces the code sent before;
    // sentAuthCode is what the member reads on the phone (empty when none is waiting), and a
    // matching takeAuthCode uses the code up.
    QString issueAuthCode(const QString& phone);
    QString sentAuthCode(const QString& phone) const;
    bool takeAuthCode(const QString& phone, const QString& code);

    // Repeat-post schedules, in the order they were made. An id of 0 takes the next id, an
    // invalid addTime the current time.
    qint32 addRepeatPost(FakeRepeatPost post);
    QList<FakeRepeatPost> repeatPosts(qint32 userId) const;
    std::optional<FakeRepeatPost> repeatPost(qint32 id) const;
    // Removes the member's schedules with these ids; returns how many went.
    int removeRepeatPosts(qint32 userId, const QList<qint32>& ids);
    int removeAllRepeatPosts(qint32 userId);
    // Publishes again, as of `now`, each schedule whose interval has passed since it was made or
    // last published: a copy of its message by the same member, posted at `now`; its remainTimes
    // goes down by one. One copy per schedule and call, so a late call brings no burst. Returns
    // the new messages' ids.
    QList<qint64> carryOutRepeatPosts(const QDateTime& now);

    // Chat history. A messageId of 0 takes the next id, a createDate of 0 the current time.
    qint64 addChatLog(FakeChatLog log);
    // All stored chat messages, in the order they were added.
    QList<FakeChatLog> chatLogs() const;

    // What the "other/..." operations offer. Defaults: version "0.0.0.0" with no file, no adverts,
    // no picture advert (version 0), registration open, no documents.
    void setRelease(FakeRelease release);
    FakeRelease release() const;
    void setTextAdverts(QList<FakeTextAdvert> adverts, QString topAdvUrl);
    QList<FakeTextAdvert> textAdverts() const;
    QString topAdvUrl() const;
    void setGifAdvert(FakeOfferedFile advert);
    FakeOfferedFile gifAdvert() const;
    void setRegisterOpen(bool open);
    bool registerOpen() const;
    void setDocument(int kind, FakeOfferedFile document);
    std::optional<FakeOfferedFile> document(int kind) const;

    // Certification pictures per member, in the order received; a later picture of a kind
    // stands for that kind. setAuthStatus changes the state of the member's latest picture of
    // the kind (false when there is none).
    void addAuthPicture(qint32 userId, FakeAuthPicture picture);
    QList<FakeAuthPicture> authPictures(qint32 userId) const;
    bool setAuthStatus(qint32 userId, int kind, int status);

    // Forgets every member, message and counter.
    void clear();

    // A few members (e.g. "demo"/"demo123") and messages with Chinese text and phone numbers,
    // for trying the client by hand. Their rights differ so each window can be tried: "demo"
    // (role 6) and "admin" (the privileged role 3) hold every publishing right, "carrier" repeat
    // posts with the common intervals and counts only.
    void loadSampleData();
    // Conversations between the sample members and a repeat post of "demo"; part of
    // loadSampleData, which must have added the members and messages first.
    void loadSampleRepeatsAndChats();
    // A release equal to the program's own version, text adverts, a picture advert and the
    // promise-letter document; part of loadSampleData.
    void loadSampleOffers();

private:
    mutable std::recursive_mutex m_mutex;
    std::deque<FakeMember> m_members;  // deque: members keep their addresses
    QList<FakeMessage> m_messages;
    QMap<QString, qint64> m_counters;
    qint32 m_nextUserId = 10001;
    qint64 m_nextMessageId = 1;
    quint64 m_tokenSerial = 0;
    QMap<QString, QString> m_authCodes;  // phone number -> code waiting to be used
    QList<FakeRepeatPost> m_repeatPosts;
    QList<FakeChatLog> m_chatLogs;
    qint32 m_nextRepeatId = 1;
    qint64 m_nextChatLogId = 1;
    FakeRelease m_release;
    QList<FakeTextAdvert> m_textAdverts;
    QString m_topAdvUrl;
    FakeOfferedFile m_gifAdvert;
    bool m_registerOpen = true;
    QMap<int, FakeOfferedFile> m_documents;
    QMap<qint32, QList<FakeAuthPicture>> m_authPictures;
};
