/*
 * Holds the member's settings: the search history, the member's own posts, the account, the
 * display choices and the options. It reads and writes them as one file: a 4-byte little-endian
 * count of UTF-16 units, then those units low byte first, together holding JSON text.
 * LoadLocalData resets to defaults, reads the text, and applies the JSON sections in a fixed
 * order. If any section fails, it resets again and has MemberFile keep the file aside.
 * SaveLocalData builds the JSON with JsonWriter, seals the password and token through
 * SecretProtector, and hands the bytes to MemberFile. stateDigest hashes the same state so that a
 * caller can tell whether a write is needed.
 */
#include "core/LocalDataStore.h"

#include "core/Constants.h"
#include "core/JsonText.h"
#include "core/JsonWriter.h"
#include "core/Log.h"
#include "platform/DebugOutput.h"
#include "platform/SecretProtector.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace {

// AddSelfPost drops posts from the end, which holds the oldest, once the list grows past this cap.
constexpr qsizetype kMaxSelfPosts = 100;

// Member names of the file, in the order they are written.
const QString kKeys = QStringLiteral("Keys");
const QString kSelfPosts = QStringLiteral("SelfPosts");
const QString kPostType = QStringLiteral("type");
const QString kPostContent = QStringLiteral("content");
const QString kUser = QStringLiteral("User");
const QString kUserName = QStringLiteral("username");
const QString kPassword = QStringLiteral("password");
const QString kToken = QStringLiteral("token");
const QString kUiConfig = QStringLiteral("UIConfig");
const QString kBackgroundColor = QStringLiteral("BackgroundColor");
const QString kFontColor = QStringLiteral("FontColor");
const QString kKeyWordColor = QStringLiteral("KeyWordColor");
const QString kPhoneColor = QStringLiteral("PhoneColor");
const QString kFontName = QStringLiteral("FontName");
const QString kFontSize = QStringLiteral("FontSize");
const QString kFontIndex = QStringLiteral("FontIndex");
const QString kPaddingIndex = QStringLiteral("PaddingIndex");
const QString kWordSpaceIndex = QStringLiteral("WordSpaceIndex");
const QString kOption = QStringLiteral("Option");
const QString kIsPlaySearchSound = QStringLiteral("IsPlaySearchSound");
const QString kSoundOptClick = QStringLiteral("SoundOptClick");
const QString kChatSendStyleIndex = QStringLiteral("ChatSendStyleIndex");
const QString kLogIndex = QStringLiteral("LogIndex");
const QString kSaveUser = QStringLiteral("SaveUser");
const QString kAutoLogin = QStringLiteral("AutoLogin");
const QString kKeepRepeat = QStringLiteral("KeepRepeat");
const QString kKeepRepeatClick = QStringLiteral("KeepRepeatClick");
const QString kDefaultUploadTypeIndex = QStringLiteral("DefaultUploadTypeIndex");
const QString kClickAutoRepeatEnable = QStringLiteral("ClickAutoRepeatEnable");
const QString kAutoRepeatEnable = QStringLiteral("AutoRepeatEnable");
const QString kAutoRepeatTypeIndex = QStringLiteral("AutoRepeatTypeIndex");
const QString kAutoRepeatTimesIndex = QStringLiteral("AutoRepeatTimesIndex");

// The category labels of the history picker, by message kind.
struct CategoryLabel {
    qint32 type;
    const char16_t* label;
};
// DeleteSelfPost uses these labels to map the label at the start of a picker entry back to a post
// type. Types 1 to 4 are the same range that applySelfPosts keeps.
constexpr CategoryLabel kCategoryLabels[] = {
    {1, u"[\u62FC\u7BB1]"},  // [拼箱]
    {2, u"[\u6563\u8D27]"},  // [散货]
    {3, u"[\u94C1\u8DEF]"},  // [铁路]
    {4, u"[\u8F66\u8058]"},  // [车聘]
};

// Flags are written as the strings "1" and "0". requiredInt and optionalInt read them back because
// a string's digits parse like a number.
QString boolText(bool value) {
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// A required member: missing, or not an integer where one is needed, fails the load.
bool requiredText(const QJsonObject& object, const QString& key, QString& out) {
    // A member that is present but null gives empty text and still succeeds. Only a missing member
    // fails.
    const QJsonValue value = object.value(key);
    if (value.isUndefined())
        return false;
    out = JsonText::text(value);
    return true;
}

bool requiredInt(const QJsonObject& object, const QString& key, qint32& out,
                 bool allowUnsigned = false) {
    // Fails both for a missing member and for text that is not a decimal integer (see
    // JsonText::toInt32).
    return JsonText::int32Value(object.value(key), out, allowUnsigned);
}

// An optional member: -1 when missing or empty; false when it holds no integer.
bool optionalInt(const QJsonObject& object, const QString& key, int& out) {
    bool ok = true;
    // A stored -1 cannot be told apart from a missing or empty member, because all three give -1
    // with ok still true.
    out = LocalDataStore::GetJsonInt(object, key, &ok);
    return ok;
}

// An optional setting: `setting` takes the member's value unless it is missing or empty (-1).
bool optionalSetting(const QJsonObject& object, const QString& key, qint32& setting) {
    int value = 0;
    if (!optionalInt(object, key, value))
        return false;
    // A stored "-1" also leaves the setting at its current value.
    if (value != -1)
        setting = value;
    return true;
}

}  // namespace

LocalDataStore::LocalDataStore(const QString& localDataPath) : localDataPath(localDataPath) {}

LocalDataStore::~LocalDataStore() = default;

void LocalDataStore::setLogSink(LogSink sink) {
    mLogSink = std::move(sink);
}

// Without a sink, messages go to the general log under the misc-util tag.
void LocalDataStore::localDataLog(LogLevel level, const QString& text) const {
    if (mLogSink)
        mLogSink(level, text);
    else
        writeLog(level, Const::kTagMiscUtil, text);
}

void LocalDataStore::ResetSettings() {
    searchHistory.clear();
    mSelfPosts.clear();
    localUserInfo = LocalUserInfo();
    mHeldUserName.clear();
    mHeldPassword.clear();
    mHeldToken.clear();
    uiConfig = TConfig_Tag();
    IsPlaySearchSound = true;
    SoundOptClick = false;
    ChatSendStyleIndex = 0;
    storeLogIndex(0);
    SaveUser = true;
    AutoLogin = false;
    AutoRepeatEnable = true;
    AutoRepeatTypeIndex = 1;
    AutoRepeatTimesIndex = 12;
    ClickAutoRepeatEnable = false;
    KeepRepeat = true;
    KeepRepeatClick = false;
    DefaultUploadTypeIndex = 0;
    // Keep the derived values in step with the indexes, also after a load that failed halfway.
    padding = 6;
    wordSpace = 0;
}

void LocalDataStore::LoadLocalData() {
    ResetSettings();
    // Dropping the old MemberFile means lastSaveFailed() no longer reports an earlier file's
    // failed save. file() then builds a new MemberFile for the current path.
    mFile = MemberFile(QString(), QString(), {});  // what an earlier load found there is no more
    QString text;
    const ReadResult read = readLocalDataText(text);
    // Empty text covers a file that could not be read, and also a file whose count is 0 or whose
    // first unit is zero. Only a missing file is left alone; every other case is kept aside so
    // that the next save cannot overwrite it.
    if (text.isEmpty()) {
        localDataLog(LogLevel::Error, QStringLiteral("getLocalData fail,data is empty"));
        if (read != ReadResult::Missing)
            file().keepUnreadableAside();
        return;
    }
    // The sections applied before the failure have already changed fields, so the store is reset
    // again to pure defaults.
    if (!applyLocalDataJson(text)) {
        localDataLog(LogLevel::Error, QStringLiteral("parse LocalData fail"));
        ResetSettings();
        file().keepUnreadableAside();
    }
}

QString LocalDataStore::ReadLocalData() {
    QString text;
    readLocalDataText(text);
    return text;
}

LocalDataStore::ReadResult LocalDataStore::readLocalDataText(QString& text) {
    text.clear();
    QFile file(localDataPath);
    // An empty path is treated the same as a missing file.
    if (localDataPath.isEmpty() || !file.exists()) {
        localDataLog(LogLevel::Error, localDataPath + QStringLiteral(" not exist!!!"));
        return ReadResult::Missing;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        localDataLog(LogLevel::Error,
                     QStringLiteral("open ") + localDataPath + QStringLiteral(" fail!!!"));
        return ReadResult::Unusable;
    }
    const QByteArray head = file.read(4);
    if (head.size() != 4) {
        localDataLog(LogLevel::Error, QStringLiteral("read LocalData fail"));
        return ReadResult::Unusable;
    }
    const auto* h = reinterpret_cast<const uchar*>(head.constData());
    // The count is little-endian. For example, the bytes 05 00 00 00 mean 5 units, so 10 body
    // bytes follow.
    const qint32 count =
        qint32(quint32(h[0]) | quint32(h[1]) << 8 | quint32(h[2]) << 16 | quint32(h[3]) << 24);
    localDataLog(LogLevel::Debug, QStringLiteral("localData len=") + QString::number(count));
    // A header with its top bit set reads as a negative count and is refused here, the same as an
    // oversized count.
    if (count > MaxTextUnits || count < 0) {
        localDataLog(LogLevel::Error,
                     QStringLiteral("LocalData len too large,len=") + QString::number(count));
        return ReadResult::Unusable;
    }
    const qint64 expected = qint64(count) * 2;
    const QByteArray body = file.read(expected);
    if (body.size() != expected) {
        // The count promises more than the file holds: a cut or damaged file.
        localDataLog(LogLevel::Error, QStringLiteral("read LocalData fail"));
        return ReadResult::Unusable;
    }
    // Trailing bytes are only warned about, so such a file still loads.
    if (file.size() > 4 + expected)
        localDataLog(LogLevel::Warn,
                     QStringLiteral("LocalData holds ") +
                         QString::number(file.size() - 4 - expected) +
                         QStringLiteral(" bytes beyond its count; they are ignored"));

    text.reserve(count);
    const auto* p = reinterpret_cast<const uchar*>(body.constData());
    for (qint32 i = 0; i < count; ++i) {
        const char16_t unit = char16_t(p[2 * i] | p[2 * i + 1] << 8);
        // A zero unit ends the text early, and any units after it are dropped.
        if (unit == 0)
            break;
        text += QChar(unit);
    }
    localDataLog(LogLevel::Debug, QStringLiteral("loadLocalData: ") + text);
    return ReadResult::Ok;
}

bool LocalDataStore::applyLocalDataJson(const QString& text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject root = document.object();
    // Sections are applied in the order Keys, SelfPosts, User, UIConfig, Option, and the first
    // failure stops the chain. A missing object section becomes an empty object, whose required
    // members then fail. "Option" is read twice, once for the general options and once for the
    // repeat options.
    return applySearchKeys(root.value(kKeys)) && applySelfPosts(root.value(kSelfPosts)) &&
           applyUser(root.value(kUser).toObject()) &&
           applyUiConfig(root.value(kUiConfig).toObject()) &&
           applyOptions(root.value(kOption).toObject()) &&
           applyRepeatOptions(root.value(kOption).toObject());
}

// "Keys": the search history.
bool LocalDataStore::applySearchKeys(const QJsonValue& keys) {
    // Each entry is read through its text, so 12 becomes "12" and null becomes an empty entry.
    if (!keys.isArray())
        return false;
    for (const QJsonValue& key : keys.toArray())
        searchHistory.append(JsonText::text(key));
    return true;
}

// "SelfPosts": entries of an unknown kind or without content are dropped.
bool LocalDataStore::applySelfPosts(const QJsonValue& posts) {
    if (!posts.isArray())
        return false;
    for (const QJsonValue& entry : posts.toArray()) {
        const QJsonObject post = entry.toObject();
        LocalPost item;
        // A post that lacks its type or content fails the whole load. A post whose type is outside
        // 1 to 4, or whose content is empty, is only skipped.
        if (!requiredInt(post, kPostType, item.type) ||
            !requiredText(post, kPostContent, item.content))
            return false;
        if (item.type >= 1 && item.type <= 4 && !item.content.isEmpty())
            mSelfPosts.append(item);
    }
    return true;
}

// "User": password and token are normally protected; a plain value comes from an older file.
bool LocalDataStore::applyUser(const QJsonObject& user) {
    QString userName, password, token;
    if (!requiredText(user, kUserName, userName) || !requiredText(user, kPassword, password) ||
        !requiredText(user, kToken, token))
        return false;
    localUserInfo.username = userName;
    bool unreadable = false;
    // When a sealed value cannot be opened, its sealed text is held so that a later save can write
    // it back unchanged. mHeldUserName records which account the held values belong to, and
    // sealForFile checks it.
    localUserInfo.password = SecretProtector::unprotect(password, &unreadable);
    mHeldPassword = unreadable ? password : QString();
    localUserInfo.token = SecretProtector::unprotect(token, &unreadable);
    mHeldToken = unreadable ? token : QString();
    mHeldUserName = userName;
    return true;
}

// "UIConfig": an optional index of -1 (missing or empty) keeps the default.
bool LocalDataStore::applyUiConfig(const QJsonObject& ui) {
    if (!requiredInt(ui, kBackgroundColor, uiConfig.BackgroundColor) ||
        !requiredInt(ui, kFontColor, uiConfig.FontColor) ||
        !requiredInt(ui, kKeyWordColor, uiConfig.KeyWordColor))
        return false;
    int phoneColor = 0;
    if (!optionalInt(ui, kPhoneColor, phoneColor))
        return false;
    localDataLog(LogLevel::Trace,
                 QStringLiteral("PhoneColor iValue=") + QString::number(phoneColor));
    if (phoneColor != -1)
        uiConfig.PhoneColor = phoneColor;
    // The size is written unsigned, so a negative size comes back as a value above 2^31.
    if (!requiredText(ui, kFontName, uiConfig.FontName) ||
        !requiredInt(ui, kFontSize, uiConfig.FontSize, true))
        return false;
    int fontIndex = 0;
    if (!optionalInt(ui, kFontIndex, fontIndex))
        return false;
    localDataLog(LogLevel::Trace, QStringLiteral("FontIndex iValue=") + QString::number(fontIndex));
    if (fontIndex != -1)
        uiConfig.FontIndex = fontIndex;
    int paddingIndex = 0;
    if (!optionalInt(ui, kPaddingIndex, paddingIndex))
        return false;
    // SetPaddingIndex clamps the index to 0 to 6 and stores it again, so a stored 9 ends up as 6.
    if (paddingIndex != -1) {
        uiConfig.PaddingIndex = paddingIndex;
        SetPaddingIndex(paddingIndex);
    }
    int wordSpaceIndex = 0;
    if (!optionalInt(ui, kWordSpaceIndex, wordSpaceIndex))
        return false;
    // SetWordSpaceIndex clamps the index to 0 to 10 and stores it again.
    if (wordSpaceIndex != -1) {
        uiConfig.WordSpaceIndex = wordSpaceIndex;
        SetWordSpaceIndex(wordSpaceIndex);
    }
    return true;
}

// "Option", all but the repeat posts. A value guarded by a "Click" mark is used only when the
// mark is set.
bool LocalDataStore::applyOptions(const QJsonObject& option) {
    qint32 value = 0;
    int soundClick = 0;
    if (!optionalInt(option, kSoundOptClick, soundClick))
        return false;
    // When the mark is missing or 0, the stored sound flag is ignored and sound stays on. When the
    // mark is set, the flag becomes required, and only the value 1 turns sound on.
    SoundOptClick = soundClick > 0;
    if (soundClick < 1) {
        IsPlaySearchSound = true;
    } else {
        if (!requiredInt(option, kIsPlaySearchSound, value))
            return false;
        IsPlaySearchSound = value == 1;
    }
    if (!requiredInt(option, kChatSendStyleIndex, ChatSendStyleIndex))
        return false;
    if (!requiredInt(option, kLogIndex, value))
        return false;
    storeLogIndex(value);
    if (!requiredInt(option, kSaveUser, value))
        return false;
    // Any positive value counts as set, so "2" also means true.
    SaveUser = value > 0;
    if (!requiredInt(option, kAutoLogin, value))
        return false;
    AutoLogin = value > 0;
    return true;
}

// "Option", the repeat posts and the publishing default.
bool LocalDataStore::applyRepeatOptions(const QJsonObject& option) {
    int keepClick = 0;
    if (!optionalInt(option, kKeepRepeatClick, keepClick))
        return false;
    KeepRepeatClick = keepClick > 0;
    // This follows the same pattern as the sound option: without the mark, KeepRepeat is forced
    // on.
    if (keepClick < 1) {
        KeepRepeat = true;
    } else {
        int keep = 0;
        if (!optionalInt(option, kKeepRepeat, keep))
            return false;
        KeepRepeat = keep > 0;
    }

    // A missing or empty member leaves the default of 0 from ResetSettings.
    if (!optionalSetting(option, kDefaultUploadTypeIndex, DefaultUploadTypeIndex))
        return false;

    int autoClick = 0;
    if (!optionalInt(option, kClickAutoRepeatEnable, autoClick))
        return false;
    ClickAutoRepeatEnable = autoClick > 0;
    // Without the mark, the stored repeat values are ignored in favour of the same defaults that
    // ResetSettings sets.
    if (autoClick < 1) {
        AutoRepeatEnable = true;
        AutoRepeatTypeIndex = 1;
        AutoRepeatTimesIndex = 12;
        return true;
    }
    int enable = 0;
    if (!optionalInt(option, kAutoRepeatEnable, enable))
        return false;
    // Only 1 enables repeating, so a missing member (-1) disables it.
    AutoRepeatEnable = enable == 1;
    return optionalSetting(option, kAutoRepeatTypeIndex, AutoRepeatTypeIndex) &&
           optionalSetting(option, kAutoRepeatTimesIndex, AutoRepeatTimesIndex);
}

// The MemberFile is reused while the path stays the same, so it keeps its record of the last save.
// With an empty path, a new one is built on every call.
MemberFile& LocalDataStore::file() {
    if (mFile.path() != localDataPath || localDataPath.isEmpty())
        mFile =
            MemberFile(localDataPath, QStringLiteral("LocalData"),
                       [this](LogLevel level, const QString& text) { localDataLog(level, text); });
    return mFile;
}

// Reports false when the MemberFile held here belongs to another path.
bool LocalDataStore::lastSaveFailed() const {
    return mFile.path() == localDataPath && mFile.lastSaveFailed();
}

// Every number is written as a string member. The reader accepts this because it parses strings
// through their text.
QString LocalDataStore::BuildLocalDataJson() {
    JsonWriter json;
    json.beginObject();

    json.key(kKeys).beginArray();
    for (qsizetype i = 0; i < searchHistory.size(); ++i) {
        json.value(searchHistory.at(i));
        localDataLog(LogLevel::Debug, QStringLiteral("key[%1]=").arg(i) + searchHistory.at(i));
    }
    json.endArray();

    json.key(kSelfPosts).beginArray();
    for (qsizetype j = 0; j < mSelfPosts.size(); ++j) {
        const LocalPost& post = mSelfPosts.at(j);
        json.beginObject()
            .member(kPostType, QString::number(post.type))
            .member(kPostContent, post.content)
            .endObject();
        localDataLog(LogLevel::Debug, QStringLiteral("post[%1]=").arg(j) + post.content);
    }
    json.endArray();

    const QString password =
        sealForFile(localUserInfo.password, mHeldPassword, QStringLiteral("password"));
    const QString token = sealForFile(localUserInfo.token, mHeldToken, QStringLiteral("token"));
    json.key(kUser)
        .beginObject()
        .member(kUserName, localUserInfo.username)
        .member(kPassword, password)
        .member(kToken, token)
        .endObject();

    json.key(kUiConfig)
        .beginObject()
        .member(kBackgroundColor, QString::number(uiConfig.BackgroundColor))
        .member(kFontColor, QString::number(uiConfig.FontColor))
        .member(kKeyWordColor, QString::number(uiConfig.KeyWordColor))
        .member(kPhoneColor, QString::number(uiConfig.PhoneColor))
        .member(kFontName, uiConfig.FontName)
        .member(kFontSize, QString::number(quint32(uiConfig.FontSize)))
        .member(kFontIndex, QString::number(uiConfig.FontIndex))
        .member(kPaddingIndex, QString::number(uiConfig.PaddingIndex))
        .member(kWordSpaceIndex, QString::number(uiConfig.WordSpaceIndex))
        .endObject();

    json.key(kOption)
        .beginObject()
        .member(kIsPlaySearchSound, boolText(IsPlaySearchSound))
        .member(kSoundOptClick, boolText(SoundOptClick))
        .member(kChatSendStyleIndex, QString::number(ChatSendStyleIndex))
        .member(kLogIndex, QString::number(loadLogIndex()))
        .member(kSaveUser, boolText(SaveUser))
        .member(kAutoLogin, boolText(AutoLogin))
        .member(kKeepRepeat, boolText(KeepRepeat))
        .member(kKeepRepeatClick, boolText(KeepRepeatClick))
        .member(kDefaultUploadTypeIndex, QString::number(DefaultUploadTypeIndex))
        .member(kClickAutoRepeatEnable, boolText(ClickAutoRepeatEnable))
        .member(kAutoRepeatEnable, boolText(AutoRepeatEnable))
        .member(kAutoRepeatTypeIndex, QString::number(AutoRepeatTypeIndex))
        .member(kAutoRepeatTimesIndex, QString::number(AutoRepeatTimesIndex))
        .endObject();

    json.endObject();
    return json.toString();
}

// The fields in memory are hashed, with the password and token unsealed, rather than the JSON
// text. Values derived from other fields (padding, wordSpace) and the held sealed texts are left
// out. Each list's size goes in before its entries, so moving an element from one list to another
// changes the digest.
QByteArray LocalDataStore::stateDigest() const {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Each text behind its length, so that moving characters between two fields changes it.
    const auto text = [&hash](const QString& value) {
        const qint64 units = value.size();
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(&units), sizeof units));
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(value.utf16()),
                                    value.size() * qsizetype(sizeof(char16_t))));
    };
    const auto number = [&hash](qint64 value) {
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(&value), sizeof value));
    };
    number(searchHistory.size());
    for (const QString& key : searchHistory)
        text(key);
    number(mSelfPosts.size());
    for (const LocalPost& post : mSelfPosts) {
        number(post.type);
        text(post.content);
    }
    text(localUserInfo.username);
    text(localUserInfo.password);
    text(localUserInfo.token);
    for (const qint32 value :
         {uiConfig.BackgroundColor, uiConfig.FontColor, uiConfig.KeyWordColor, uiConfig.PhoneColor,
          uiConfig.FontSize, uiConfig.FontIndex, uiConfig.PaddingIndex, uiConfig.WordSpaceIndex})
        number(value);
    text(uiConfig.FontName);
    for (const bool flag : {IsPlaySearchSound, SoundOptClick, SaveUser, AutoLogin, AutoRepeatEnable,
                            ClickAutoRepeatEnable, KeepRepeat, KeepRepeatClick})
        number(flag ? 1 : 0);
    for (const qint32 value : {ChatSendStyleIndex, loadLogIndex(), AutoRepeatTypeIndex,
                               AutoRepeatTimesIndex, DefaultUploadTypeIndex})
        number(value);
    return hash.result();
}

QString LocalDataStore::sealForFile(const QString& plain, const QString& held,
                                    const QString& what) {
    // A held sealed value is used only while the user name still matches the one it was read with.
    // After SetUserName changes the name, the held value is dropped from the next save.
    const bool keep = !held.isEmpty() && localUserInfo.username == mHeldUserName;
    // A secret that is empty in memory is written as the held sealed text, if one may be kept, or
    // otherwise as empty.
    if (plain.isEmpty())
        return keep ? held : QString();
    bool unreadable = false;
    const QString sealed = SecretProtector::protect(plain, &unreadable);
    if (!sealed.isEmpty())
        return sealed;
    // Sealing failed because the key could not be read, so the previously saved sealed text is
    // written again instead of losing it.
    if (keep && unreadable) {
        localDataLog(LogLevel::Warn, QStringLiteral("protect ") + what +
                                         QStringLiteral(" fail, the key cannot be read; the "
                                                        "saved one is kept as it was"));
        return held;
    }
    // In every other failure the secret is left out of the file.
    localDataLog(LogLevel::Error,
                 QStringLiteral("protect ") + what + QStringLiteral(" fail, it is not saved"));
    return QString();
}

bool LocalDataStore::SaveLocalData() {
    const QString text = BuildLocalDataJson();
    if (text.isEmpty()) {
        localDataLog(LogLevel::Error, QStringLiteral("saveLocalData fail,data is empty"));
        return false;
    }
    localDataLog(LogLevel::Debug, QStringLiteral("saveLocalData: ") + text);
    // This is the same limit the reader enforces, so every file written here passes
    // readLocalDataText.
    if (text.size() > MaxTextUnits) {
        // A file the reader would refuse must not replace a good one.
        localDataLog(LogLevel::Error,
                     QStringLiteral("LocalData len too large,len=") + QString::number(text.size()));
        return false;
    }
    QByteArray bytes;
    bytes.reserve(4 + 2 * text.size());
    const quint32 count = quint32(text.size());
    // The count goes out low byte first, then each unit low byte first. This is the layout
    // readLocalDataText expects. No terminating zero unit is written.
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(char((count >> shift) & 0xFF));
    for (const QChar ch : text) {
        bytes.append(char(ch.unicode() & 0xFF));
        bytes.append(char(ch.unicode() >> 8));
    }

    // Written beside the file and renamed over it only once complete: a save that fails or is
    // cut short (full disk, read-only folder, the process killed) leaves the previous file.
    const MemberFile::Saved saved = file().save(
        [this, &bytes](QIODevice& device) { return writeLocalDataBytes(device, bytes); });
    if (saved == MemberFile::Saved::NotOpened)
        localDataLog(LogLevel::Error,
                     QStringLiteral("FileCreate ") + localDataPath + QStringLiteral(" fail"));
    else if (saved == MemberFile::Saved::NotWritten)
        localDataLog(LogLevel::Error,
                     QStringLiteral("write ") + localDataPath + QStringLiteral(" fail"));
    return saved == MemberFile::Saved::Written;
}

bool LocalDataStore::writeLocalDataBytes(QIODevice& file, const QByteArray& bytes) {
    // A short write counts as a failure, so MemberFile reports NotWritten.
    return file.write(bytes) == bytes.size();
}

// Returns -1 for a missing member or empty text (null or "") with ok still true. It also returns
// -1 for text that is not an integer, with ok set to false; "true", a fraction or an object's JSON
// all fail this way.
int LocalDataStore::GetJsonInt(const QJsonObject& object, const QString& key, bool* ok) {
    if (ok)
        *ok = true;
    const QJsonValue value = object.value(key);
    if (value.isUndefined())
        return -1;
    const QString text = JsonText::text(value);
    if (text.isEmpty())
        return -1;
    qint32 result = 0;
    if (!JsonText::toInt32(text, result)) {
        if (ok)
            *ok = false;
        return -1;
    }
    return result;
}

QJsonValue LocalDataStore::GetJsonValue(const QJsonObject& object, const QString& key) {
    return object.value(key);
}

// Returns -1 with ok true when the value is not an array or the index is outside it. Only a number
// element converts: the string "5" or the number 1.5 returns -1 with ok false.
int LocalDataStore::GetJsonArrayInt(const QJsonValue& array, int index, bool* ok) {
    if (ok)
        *ok = true;
    if (!array.isArray() || index < 0)
        return -1;
    const QJsonArray elements = array.toArray();
    if (index >= elements.size())
        return -1;
    // The element's JSON text: a string keeps its quotes, so only a number converts.
    const QJsonValue element = elements.at(index);
    qint32 result = 0;
    if (!element.isDouble() || !JsonText::int32Value(element, result)) {
        if (ok)
            *ok = false;
        return -1;
    }
    return result;
}

// Returns 1 when an equal post already exists and is moved to the front. Returns 2 when a new post
// is prepended. Newest posts come first, so the trim removes the oldest from the end.
int LocalDataStore::AddSelfPost(const QString& content, int type) {
    for (qsizetype i = 0; i < mSelfPosts.size(); ++i) {
        if (mSelfPosts.at(i).type == type && mSelfPosts.at(i).content == content) {
            mSelfPosts.move(i, 0);
            return 1;
        }
    }
    mSelfPosts.prepend(LocalPost{type, content});
    localDataLog(LogLevel::Debug,
                 QStringLiteral("mSelfPosts->Count: ") + QString::number(mSelfPosts.size()));
    while (mSelfPosts.size() > kMaxSelfPosts) {
        localDataLog(LogLevel::Debug, QStringLiteral("remove mSelfPosts last item"));
        mSelfPosts.removeLast();
    }
    localDataLog(LogLevel::Debug,
                 QStringLiteral("mSelfPosts->Count: ") + QString::number(mSelfPosts.size()));
    return 2;
}

void LocalDataStore::DeleteSelfPost(const QString& item) {
    // The label is the text before the first blank. An entry without a blank gives an empty label,
    // which matches no type, so nothing is deleted.
    const qsizetype pos = item.indexOf(u' ') + 1;  // counted from 1; 0 when there is no blank
    localDataLog(LogLevel::Trace, QStringLiteral("pos=") + QString::number(pos));
    const QString label = pos > 0 ? item.left(pos - 1) : QString();
    DebugOutput::write(label);
    qint32 type = -1;
    for (const CategoryLabel& category : kCategoryLabels) {
        if (label == QStringView(category.label))
            type = category.type;
    }
    localDataLog(LogLevel::Trace, QStringLiteral("stype=") + label + QStringLiteral(",typ=") +
                                      QString::number(type));
    if (type == -1) {
        localDataLog(LogLevel::Error, QStringLiteral("deleteSelfPost fail,type invaild"));
        return;
    }
    const QString content = item.mid(pos + 1);
    localDataLog(LogLevel::Trace, QStringLiteral("content=") + content);
    DebugOutput::write(content);
    // Only the first post matching both type and content is removed.
    for (qsizetype i = 0; i < mSelfPosts.size(); ++i) {
        if (mSelfPosts.at(i).type == type && mSelfPosts.at(i).content == content) {
            mSelfPosts.removeAt(i);
            localDataLog(LogLevel::Debug, QStringLiteral("delete self post: ") + content);
            return;
        }
    }
}

// Negative indexes are clamped to 0.
void LocalDataStore::SetAutoRepeat(bool enable, int typeIndex, int timesIndex) {
    AutoRepeatEnable = enable;
    AutoRepeatTypeIndex = typeIndex < 0 ? 0 : typeIndex;
    AutoRepeatTimesIndex = timesIndex < 0 ? 0 : timesIndex;
}

// When repeating is disabled, the type reads as 0 and the times read as -1.
int LocalDataStore::GetAutoRepeatType() const {
    return AutoRepeatEnable ? AutoRepeatTypeIndex : 0;
}

int LocalDataStore::GetAutoRepeatTimes() const {
    return AutoRepeatEnable ? AutoRepeatTimesIndex : -1;
}

void LocalDataStore::SetPaddingIndex(int index) {
    index = qBound(0, index, 6);
    uiConfig.PaddingIndex = index;
    // Indexes 0 to 3 give 6, 8, 10 and 12; indexes 4 to 6 give 16, 20 and 24. For example, index 5
    // gives 4 × 5 = 20.
    padding = index <= 3 ? 6 + 2 * index : 4 * index;
    localDataLog(LogLevel::Debug, QStringLiteral("padding=") + QString::number(padding));
}

void LocalDataStore::SetWordSpaceIndex(int index) {
    index = qBound(0, index, 10);
    uiConfig.WordSpaceIndex = index;
    // Indexes 0 to 10 give a word spacing of 0 to 20.
    wordSpace = 2 * index;
}

void LocalDataStore::SetUserName(const QString& userName) {
    // sealForFile compares this name with mHeldUserName, so changing it stops any held sealed
    // password or token from being written back.
    localUserInfo.username = userName;
}

void LocalDataStore::SetPassword(const QString& password) {
    localUserInfo.password = password;
}
