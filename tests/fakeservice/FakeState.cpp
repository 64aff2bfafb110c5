#include "FakeState.h"

#include "FakeRequest.h"

#include <QRandomGenerator>

#include <algorithm>

std::unique_lock<std::recursive_mutex> FakeState::lock() const {
    return std::unique_lock(m_mutex);
}

FakeMember* FakeState::addMember(FakeMember member) {
    std::lock_guard guard(m_mutex);
    if (member.userId == 0)
        member.userId = m_nextUserId;
    m_nextUserId = std::max(m_nextUserId, member.userId + 1);
    m_members.push_back(std::move(member));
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
    if (token.isEmpty())
        return nullptr;
    for (FakeMember& member : m_members) {
        if (member.token == token)
            return &member;
    }
    return nullptr;
}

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
    if (!member)
        return {};
    // Random, with a serial so two tokens never coincide.
    quint64 random[2];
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

FakeMember* FakeState::memberForRequest(const FakeRequest& request) {
    return memberByToken(request.field(QStringLiteral("token")));
}

bool FakeState::checkToken(const FakeRequest& request) {
    return memberForRequest(request) != nullptr;
}

qint64 FakeState::addMessage(FakeMessage message) {
    std::lock_guard guard(m_mutex);
    if (message.id == 0)
        message.id = m_nextMessageId;
    m_nextMessageId = std::max(m_nextMessageId, message.id + 1);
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
    return m_messages.removeIf([id](const FakeMessage& m) { return m.id == id; }) > 0;
}

qint64 FakeState::nextId(const QString& counter, qint64 start) {
    std::lock_guard guard(m_mutex);
    auto it = m_counters.find(counter);
    if (it == m_counters.end())
        it = m_counters.insert(counter, start);
    return (*it)++;
}

void FakeState::clear() {
    std::lock_guard guard(m_mutex);
    m_members.clear();
    m_messages.clear();
    m_counters.clear();
    m_nextUserId = 10001;
    m_nextMessageId = 1;
}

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
        {"demo", "demo123", 1, 15, 1, "张伟", "上海远航物流有限公司", "13812345678", "上海",
         "上海"},
        {"carrier", "carrier123", 1, 15, 0, "李强", "个体车主", "13987654321", "江苏", "苏州"},
        {"admin", "admin123", 3, 31, 1, "王芳", "Tovan 运营", "18600001111", "北京", "北京"},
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
}
