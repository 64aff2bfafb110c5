#pragma once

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
    QJsonObject profile{};  // the profile members as the service returns them ("truename", ...)
};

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

    // Forgets every member, message and counter.
    void clear();

    // A few members (e.g. "demo"/"demo123") and messages with Chinese text and phone numbers,
    // for trying the client by hand.
    void loadSampleData();

private:
    mutable std::recursive_mutex m_mutex;
    std::deque<FakeMember> m_members;  // deque: members keep their addresses
    QList<FakeMessage> m_messages;
    QMap<QString, qint64> m_counters;
    qint32 m_nextUserId = 10001;
    qint64 m_nextMessageId = 1;
    quint64 m_tokenSerial = 0;
};
