#pragma once

#include "core/Log.h"
#include "core/MemberFile.h"

#include <QByteArray>
#include <QIODevice>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// One entry of the history of published texts.
struct LocalPost {
    qint32 type = 0;  // 1 拼箱, 2 散货, 3 铁路, 4 车聘
    QString content;
};

// The saved account, held in plain form in memory; the file keeps password and token protected.
struct LocalUserInfo {
    QString username;
    QString password;
    QString token;
};

// Display settings of the message grids. Colours are 0x00BBGGRR.
struct TConfig_Tag {
    qint32 BackgroundColor = 0xFEF4E7;
    qint32 FontColor = 0;
    qint32 KeyWordColor = 0xFF0000;
    qint32 PhoneColor = 0x80;
    QString FontName = QStringLiteral(u"\u5B8B\u4F53");  // 宋体
    qint32 FontSize = 12;
    qint32 FontIndex = 0;
    qint32 PaddingIndex = 0;
    qint32 WordSpaceIndex = 0;
};

// The member's settings file "LocalData" and the settings it holds: display settings, options,
// the saved account, the search history and the history of published texts.
//
// File: a 32-bit little-endian count N of UTF-16 units, then N UTF-16LE units of compact JSON
// whose scalars are all strings. It is replaced atomically and kept private to the member (0600).
// A file that exists but cannot be used (unreadable, a count out of range or beyond the file's
// end, text that is not the expected JSON) is renamed "LocalData.bad-<time>" before the defaults
// are used, so a later save never overwrites the member's data (see KeptAside: each such file is
// kept, up to a bound; an empty one is removed), and the member is told (MemberFile).
//
// Loading, saving and the setters run on the user-interface thread. LogIndex is the exception:
// the log writer reads and advances it from any thread (see loadLogIndex/storeLogIndex).
class LocalDataStore {
public:
    // The largest count of UTF-16 units a file may declare (5 MiB of units).
    static constexpr qint32 MaxTextUnits = 5242880;

    explicit LocalDataStore(const QString& localDataPath = QString());
    virtual ~LocalDataStore();
    LocalDataStore(const LocalDataStore&) = delete;
    LocalDataStore& operator=(const LocalDataStore&) = delete;

    // Resets to the defaults, reads the file and applies it; on any fault the defaults stay.
    void LoadLocalData();
    // Writes the file. False (with an ERROR line) when nothing was written; the old file then
    // stays as it was.
    bool SaveLocalData();
    // The last save failed: the file is behind the settings held here (see MemberFile).
    bool lastSaveFailed() const;
    // Empties both histories and the account and sets every setting to its default.
    void ResetSettings();
    // The JSON text of the file, or an empty text when it is missing or cannot be read.
    QString ReadLocalData();
    // The JSON text of the current settings, password and token protected.
    QString BuildLocalDataJson();
    // A digest of everything the file holds, as it is in memory (password and token plain, as
    // their protected form differs on every save): equal digests need no save.
    QByteArray stateDigest() const;

    // JSON readers shared with the push handling. The value's text (a string's content, a
    // number's digits) converted to an integer; -1 when the key is missing or the text is empty.
    // A text that is not a 32-bit integer also gives -1 and sets *ok to false.
    static int GetJsonInt(const QJsonObject& object, const QString& key, bool* ok = nullptr);
    // The value of the key; QJsonValue::Undefined when it is missing.
    static QJsonValue GetJsonValue(const QJsonObject& object, const QString& key);
    // The integer of element `index` of `array`, which must be a JSON number; -1 when `array` is
    // not an array or the index is out of range. Any other element gives -1 with *ok false.
    static int GetJsonArrayInt(const QJsonValue& array, int index, bool* ok = nullptr);

    // History of published texts, newest first, at most 100 entries. 1 when an equal entry was
    // moved to the front, 2 when a new one was inserted.
    int AddSelfPost(const QString& content, int type);
    // Removes the entry shown by the history picker as "[<category>]" + two blanks + content.
    void DeleteSelfPost(const QString& item);

    void SetAutoRepeat(bool enable, int typeIndex, int timesIndex);
    int GetAutoRepeatType() const;
    int GetAutoRepeatTimes() const;
    // Store the list position and set `padding` / `wordSpace` from it. Positions outside the
    // settings dialog's lists (0-6, 0-10) are taken as the nearest end.
    void SetPaddingIndex(int index);
    void SetWordSpaceIndex(int index);

    // The saved account's user name and password; nothing is written to disk here.
    void SetUserName(const QString& userName);
    void SetPassword(const QString& password);

    QString localDataPath;

    QStringList searchHistory;    // "Keys"
    QList<LocalPost> mSelfPosts;  // "SelfPosts", newest first
    LocalUserInfo localUserInfo;  // "User"
    TConfig_Tag uiConfig;         // "UIConfig"

    // "Option"
    bool IsPlaySearchSound = true;
    bool SoundOptClick = false;
    qint32 ChatSendStyleIndex = 0;
    qint32 LogIndex = 0;
    bool SaveUser = true;
    bool AutoLogin = false;
    bool AutoRepeatEnable = true;
    qint32 AutoRepeatTypeIndex = 1;
    qint32 AutoRepeatTimesIndex = 12;
    bool ClickAutoRepeatEnable = false;
    bool KeepRepeat = true;
    bool KeepRepeatClick = false;
    qint32 DefaultUploadTypeIndex = 0;

    // Derived from PaddingIndex and WordSpaceIndex; read by the message-row painter.
    qint32 padding = 6;
    qint32 wordSpace = 0;

    // Where this store's log lines go (level, text); by default the application's log with the
    // tag "MiscUtil". Tests install their own.
    using LogSink = std::function<void(LogLevel level, const QString& text)>;
    void setLogSink(LogSink sink);

protected:
    // LogIndex is shared with the log writer, which changes it under its own lock from any
    // thread. The composed utility object routes these two through that lock.
    virtual qint32 loadLogIndex() const { return LogIndex; }
    virtual void storeLogIndex(qint32 value) { LogIndex = value; }

    // Writes the file's bytes; a false result abandons the save and keeps the old file.
    virtual bool writeLocalDataBytes(QIODevice& file, const QByteArray& bytes);

private:
    enum class ReadResult { Ok, Missing, Unusable };

    ReadResult readLocalDataText(QString& text);
    bool applyLocalDataJson(const QString& text);
    // The parts of the file, in its order; false when a member is missing or malformed.
    bool applySearchKeys(const QJsonValue& keys);
    bool applySelfPosts(const QJsonValue& posts);
    bool applyUser(const QJsonObject& user);
    bool applyUiConfig(const QJsonObject& ui);
    bool applyOptions(const QJsonObject& option);
    bool applyRepeatOptions(const QJsonObject& option);
    MemberFile& file();
    void localDataLog(LogLevel level, const QString& text) const;
    // The text the file keeps for a password or token: `plain` protected, or `held` as it was
    // read when the key could not be read then or now and the account is still the same.
    QString sealForFile(const QString& plain, const QString& held, const QString& what);

    LogSink mLogSink;
    // The protected password and token as the file held them when the key file could not be
    // read (empty otherwise), and the account they belong to: written back unchanged, so that
    // they open again once the key can be read.
    QString mHeldUserName;
    QString mHeldPassword;
    QString mHeldToken;
    // The file at localDataPath as it is written (made again when the path changes); it
    // remembers an unusable file that could not be moved aside, which is never written over.
    MemberFile mFile{QString(), QString(), {}};
};
