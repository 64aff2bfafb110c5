/*
 * Tests LocalDataStore, which keeps the search history, the user's own posts, the account, and the
 * display and option settings. It writes them to one file: a 32-bit little-endian count of UTF-16
 * units, followed by that many units of compact JSON. The fixture gives each test a fresh
 * temporary folder, a store bound to LocalData inside it, and a sink that records every log line,
 * so tests can match exact log texts. A load takes the whole file or nothing: any broken rule
 * leaves every setting at its default, logs a parse error and keeps the file aside under a
 * LocalData.bad-* name. Saves that cannot finish are run in a child process, and they must leave
 * the previous file in place.
 */
#include "core/KeptAside.h"
#include "core/LocalDataStore.h"

#include "core/Log.h"
#include "platform/SecretProtector.h"
#include "tests/support/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <functional>

namespace {

// One recorded log call, with its level and its exact text.
struct LogLine {
    LogLevel level;
    QString text;
};

// The file format, built independently of the store: count of UTF-16 units (32-bit LE), then
// the units in little-endian order.
QByteArray fileBytes(const QString& json, qint32 count) {
    QByteArray bytes;
    // The count goes low byte first: a count of 300 (0x12C) gives the bytes 2C 01 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(char((quint32(count) >> shift) & 0xFF));
    // Each QChar gives its low byte and then its high byte, so a character outside the BMP counts
    // as two units.
    for (const QChar ch : json) {
        bytes.append(char(ch.unicode() & 0xFF));
        bytes.append(char(ch.unicode() >> 8));
    }
    return bytes;
}

// The count matches the text's length, which is the well-formed case. The other overload lets
// tests write a wrong count.
QByteArray fileBytes(const QString& json) {
    return fileBytes(json, qint32(json.size()));
}

// The exact text a store with no changes writes. The section order is fixed, every number is a
// quoted string, and the account fields are empty.
const QString kDefaultJson = QStringLiteral(
    u"{\"Keys\":[],\"SelfPosts\":[],\"User\":{\"username\":\"\",\"password\":\"\",\"token\":\"\"},"
    u"\"UIConfig\":{\"BackgroundColor\":\"16708839\",\"FontColor\":\"0\",\"KeyWordColor\":"
    u"\"16711680\",\"PhoneColor\":\"128\",\"FontName\":\"\u5B8B\u4F53\",\"FontSize\":\"12\","
    u"\"FontIndex\":\"0\",\"PaddingIndex\":\"0\",\"WordSpaceIndex\":\"0\"},"
    u"\"Option\":{\"IsPlaySearchSound\":\"1\",\"SoundOptClick\":\"0\",\"ChatSendStyleIndex\":"
    u"\"0\",\"LogIndex\":\"0\",\"SaveUser\":\"1\",\"AutoLogin\":\"0\",\"KeepRepeat\":\"1\","
    u"\"KeepRepeatClick\":\"0\",\"DefaultUploadTypeIndex\":\"0\",\"ClickAutoRepeatEnable\":"
    u"\"0\",\"AutoRepeatEnable\":\"1\",\"AutoRepeatTypeIndex\":\"1\",\"AutoRepeatTimesIndex\":"
    u"\"12\"}}");

// A valid file far from the defaults, so that a load that fell back to the defaults shows.
QJsonObject sampleFile() {
    // Parsed into a QJsonObject, whose keys come out sorted rather than in the store's order.
    // Every file built from this sample therefore shows that loading does not depend on member
    // order.
    return QJsonDocument::fromJson(R"({
        "Keys": ["k1", "k2"],
        "SelfPosts": [{"type": "2", "content": "post a"}, {"type": "3", "content": "post b"}],
        "User": {"username": "alice", "password": "pw", "token": "tk"},
        "UIConfig": {"BackgroundColor": "1", "FontColor": "2", "KeyWordColor": "3",
                     "PhoneColor": "4", "FontName": "Mono", "FontSize": "9", "FontIndex": "2",
                     "PaddingIndex": "1", "WordSpaceIndex": "2"},
        "Option": {"IsPlaySearchSound": "0", "SoundOptClick": "1", "ChatSendStyleIndex": "1",
                   "LogIndex": "7", "SaveUser": "0", "AutoLogin": "1", "KeepRepeat": "0",
                   "KeepRepeatClick": "1", "DefaultUploadTypeIndex": "2",
                   "ClickAutoRepeatEnable": "1", "AutoRepeatEnable": "0",
                   "AutoRepeatTypeIndex": "3", "AutoRepeatTimesIndex": "4"}
    })")
        .object();
}

// Compact text with keys in QJsonObject's sorted order, ready for fileBytes().
QString compact(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Sets root[section][key] (removes it when `value` is undefined).
void setMember(QJsonObject& root, const QString& section, const QString& key,
               const QJsonValue& value) {
    // value() returns a copy of the section, so the edited copy has to be inserted back into root.
    QJsonObject part = root.value(section).toObject();
    if (value.isUndefined())
        part.remove(key);
    else
        part.insert(key, value);
    root.insert(section, part);
}

class LocalDataStoreTest : public ::testing::Test {
protected:
    // Each test gets its own folder, so files kept aside by one test never count in another.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("LocalData");
        store = std::make_unique<LocalDataStore>(path);
        store->setLogSink([this](LogLevel level, const QString& text) {
            log.push_back({level, text});
        });
    }

    // Truncate, so a shorter file fully replaces a longer one written earlier in the same test.
    void writeFile(const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    QByteArray readFile(const QString& name = QString()) const {
        QFile file(name.isEmpty() ? path : name);
        // A missing or unreadable file reads as empty bytes rather than failing the test here.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QStringList asideFiles() const {
        // Counts the copies kept aside beside LocalData; QDir::Hidden makes hidden names count as
        // well.
        return QDir(dir.path()).entryList({"LocalData.bad-*"}, QDir::Files | QDir::Hidden);
    }

    // Both the level and the whole text must match; a line that only contains the text is not
    // enough.
    bool logged(LogLevel level, const QString& text) const {
        for (const LogLine& line : log) {
            if (line.level == level && line.text == text)
                return true;
        }
        return false;
    }

    // Every setting at its default, both histories and the account empty.
    void expectDefaults(const LocalDataStore& s) const {
        EXPECT_TRUE(s.searchHistory.isEmpty());
        EXPECT_TRUE(s.mSelfPosts.isEmpty());
        EXPECT_TRUE(s.localUserInfo.username.isEmpty());
        EXPECT_TRUE(s.localUserInfo.password.isEmpty());
        EXPECT_TRUE(s.localUserInfo.token.isEmpty());
        EXPECT_EQ(s.uiConfig.BackgroundColor, 16708839);
        EXPECT_EQ(s.uiConfig.FontColor, 0);
        EXPECT_EQ(s.uiConfig.KeyWordColor, 16711680);
        EXPECT_EQ(s.uiConfig.PhoneColor, 128);
        EXPECT_EQ(s.uiConfig.FontName, QStringLiteral(u"\u5B8B\u4F53"));
        EXPECT_EQ(s.uiConfig.FontSize, 12);
        EXPECT_EQ(s.uiConfig.FontIndex, 0);
        EXPECT_EQ(s.uiConfig.PaddingIndex, 0);
        EXPECT_EQ(s.uiConfig.WordSpaceIndex, 0);
        EXPECT_TRUE(s.IsPlaySearchSound);
        EXPECT_FALSE(s.SoundOptClick);
        EXPECT_EQ(s.ChatSendStyleIndex, 0);
        EXPECT_EQ(s.LogIndex, 0);
        EXPECT_TRUE(s.SaveUser);
        EXPECT_FALSE(s.AutoLogin);
        EXPECT_TRUE(s.AutoRepeatEnable);
        EXPECT_EQ(s.AutoRepeatTypeIndex, 1);
        EXPECT_EQ(s.AutoRepeatTimesIndex, 12);
        EXPECT_FALSE(s.ClickAutoRepeatEnable);
        EXPECT_TRUE(s.KeepRepeat);
        EXPECT_FALSE(s.KeepRepeatClick);
        EXPECT_EQ(s.DefaultUploadTypeIndex, 0);
        // padding and wordSpace are pixel values derived from the index settings: index 0 gives 6
        // pixels of padding and 0 of word space.
        EXPECT_EQ(s.padding, 6);
        EXPECT_EQ(s.wordSpace, 0);
    }

    QTemporaryDir dir;
    QString path;
    // Built in SetUp, once the folder exists and path is known.
    std::unique_ptr<LocalDataStore> store;
    std::vector<LogLine> log;
};

// Byte for byte, count prefix included.
TEST_F(LocalDataStoreTest, DefaultFileHasExactBytes) {
    ASSERT_TRUE(store->SaveLocalData());
    EXPECT_EQ(readFile(), fileBytes(kDefaultJson));
}

TEST_F(LocalDataStoreTest, WritesMembersInOrderWithEscapedTexts) {
    store->searchHistory = {QStringLiteral(u"\u5317\u4EAC"), QStringLiteral("a\"b\\c\nd")};
    store->mSelfPosts = {{2, QStringLiteral("line1\r\nline2")}, {4, QStringLiteral("x")}};
    store->localUserInfo.username = QStringLiteral("bob");
    store->uiConfig.FontSize = -1;  // a pixel-sized font; written unsigned
    // BuildLocalDataJson() gives the JSON text alone, without the count prefix, so it can be
    // compared as a string.
    const QString json = store->BuildLocalDataJson();
    const QString expectedStart = QStringLiteral(
        u"{\"Keys\":[\"\u5317\u4EAC\",\"a\\\"b\\\\c\\nd\"],\"SelfPosts\":[{\"type\":\"2\","
        u"\"content\":\"line1\\r\\nline2\"},{\"type\":\"4\",\"content\":\"x\"}],\"User\":{"
        u"\"username\":\"bob\",\"password\":\"\",\"token\":\"\"},\"UIConfig\":{");
    EXPECT_TRUE(json.startsWith(expectedStart)) << qPrintable(json);
    // -1 is written as its unsigned 32-bit form, 2^32 - 1 = 4294967295. The round-trip test shows
    // it loads back as -1.
    EXPECT_TRUE(json.contains(QStringLiteral("\"FontSize\":\"4294967295\""))) << qPrintable(json);
}

// The saved file has mode 0600 both when it replaces a file others could read and when it is
// created new.
TEST_F(LocalDataStoreTest, SavedFileIsPrivateToTheMember) {
    writeFile(fileBytes(kDefaultJson));
    QFile::setPermissions(
        path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    ASSERT_TRUE(store->SaveLocalData());
    // Zero-initialized for ::stat; only the nine permission bits are compared.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    QFile::remove(path);
    ASSERT_TRUE(store->SaveLocalData());
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// The texts hold quotes, backslashes, line breaks, a tab and a control character, so every escape
// path must survive a save and a load.
TEST_F(LocalDataStoreTest, SaveAndLoadGiveTheSameSettings) {
    store->searchHistory = {QStringLiteral(u"\u6E56\u5357 \u957F\u6C99"), QStringLiteral("q\"uote"),
                            QStringLiteral("back\\slash"), QStringLiteral("two\nlines"),
                            QStringLiteral("tab\tand\u0001")};
    store->AddSelfPost(QStringLiteral(u"\u6C42\u8F66 \"\u5FEB\"\r\n\u7535\u8BDD 13800000000"), 1);
    store->AddSelfPost(QStringLiteral("C:\\path\\file"), 3);
    store->localUserInfo = {QStringLiteral(u"\u5F20\u4E09"), QStringLiteral("p\"w\\1"),
                            QStringLiteral("tok-123")};
    store->uiConfig.BackgroundColor = 0x123456;
    store->uiConfig.FontColor = 0xFFFFFF;
    store->uiConfig.KeyWordColor = 0x00FF00;
    store->uiConfig.PhoneColor = 0x0000FF;
    store->uiConfig.FontName = QStringLiteral(u"\u5FAE\u8F6F\u96C5\u9ED1");
    store->uiConfig.FontSize = -1;
    store->uiConfig.FontIndex = 3;
    // These setters also set the pixel values: padding index 5 gives 20 pixels, and word-space
    // index 9 gives 18, as checked below.
    store->SetPaddingIndex(5);
    store->SetWordSpaceIndex(9);
    store->IsPlaySearchSound = false;
    store->SoundOptClick = true;
    store->ChatSendStyleIndex = 1;
    store->LogIndex = 42;
    store->SaveUser = false;
    store->AutoLogin = true;
    // Arguments are the enable flag, the type index and the times index, as the loaded values
    // show.
    store->SetAutoRepeat(false, 2, 5);
    store->ClickAutoRepeatEnable = true;
    store->KeepRepeat = false;
    store->KeepRepeatClick = true;
    store->DefaultUploadTypeIndex = 3;
    ASSERT_TRUE(store->SaveLocalData());

    // A second store on the same path, so nothing can carry over in memory.
    LocalDataStore loaded(path);
    loaded.LoadLocalData();
    EXPECT_EQ(loaded.searchHistory, store->searchHistory);
    ASSERT_EQ(loaded.mSelfPosts.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(loaded.mSelfPosts[i].type, store->mSelfPosts[i].type);
        EXPECT_EQ(loaded.mSelfPosts[i].content, store->mSelfPosts[i].content);
    }
    EXPECT_EQ(loaded.localUserInfo.username, store->localUserInfo.username);
    EXPECT_EQ(loaded.localUserInfo.password, store->localUserInfo.password);
    EXPECT_EQ(loaded.localUserInfo.token, store->localUserInfo.token);
    EXPECT_EQ(loaded.uiConfig.BackgroundColor, 0x123456);
    EXPECT_EQ(loaded.uiConfig.FontColor, 0xFFFFFF);
    EXPECT_EQ(loaded.uiConfig.KeyWordColor, 0x00FF00);
    EXPECT_EQ(loaded.uiConfig.PhoneColor, 0x0000FF);
    EXPECT_EQ(loaded.uiConfig.FontName, store->uiConfig.FontName);
    EXPECT_EQ(loaded.uiConfig.FontSize, -1);
    EXPECT_EQ(loaded.uiConfig.FontIndex, 3);
    EXPECT_EQ(loaded.uiConfig.PaddingIndex, 5);
    EXPECT_EQ(loaded.padding, 20);
    EXPECT_EQ(loaded.uiConfig.WordSpaceIndex, 9);
    EXPECT_EQ(loaded.wordSpace, 18);
    EXPECT_FALSE(loaded.IsPlaySearchSound);
    EXPECT_TRUE(loaded.SoundOptClick);
    EXPECT_EQ(loaded.ChatSendStyleIndex, 1);
    EXPECT_EQ(loaded.LogIndex, 42);
    EXPECT_FALSE(loaded.SaveUser);
    EXPECT_TRUE(loaded.AutoLogin);
    EXPECT_FALSE(loaded.AutoRepeatEnable);
    EXPECT_EQ(loaded.AutoRepeatTypeIndex, 2);
    EXPECT_EQ(loaded.AutoRepeatTimesIndex, 5);
    EXPECT_TRUE(loaded.ClickAutoRepeatEnable);
    EXPECT_FALSE(loaded.KeepRepeat);
    EXPECT_TRUE(loaded.KeepRepeatClick);
    EXPECT_EQ(loaded.DefaultUploadTypeIndex, 3);

    // The secrets never reach the file in clear; a line break reaches it escaped.
    const QString text = loaded.ReadLocalData();
    EXPECT_FALSE(text.contains(QStringLiteral("tok-123")));
    // Looks for the password as it would stand escaped in JSON, since it holds a quote and a
    // backslash.
    EXPECT_FALSE(text.contains(QStringLiteral("p\\\"w")));
    EXPECT_TRUE(text.contains(QStringLiteral("two\\nlines")));
    EXPECT_FALSE(text.contains(u'\n'));
}

TEST_F(LocalDataStoreTest, PlainPasswordOfAnOlderFileIsReadThenProtectedAtTheNextSave) {
    QJsonObject root = sampleFile();
    setMember(root, "User", "password", QStringLiteral("old-secret"));
    setMember(root, "User", "token", QStringLiteral("old-token"));
    writeFile(fileBytes(compact(root)));

    store->LoadLocalData();
    EXPECT_EQ(store->localUserInfo.password, QStringLiteral("old-secret"));
    EXPECT_EQ(store->localUserInfo.token, QStringLiteral("old-token"));
    ASSERT_TRUE(store->SaveLocalData());

    // Parses the saved text back, so each secret's written form can be checked with
    // SecretProtector::isProtected().
    const QJsonObject saved =
        QJsonDocument::fromJson(store->ReadLocalData().toUtf8()).object().value("User").toObject();
    EXPECT_TRUE(SecretProtector::isProtected(saved.value("password").toString()));
    EXPECT_TRUE(SecretProtector::isProtected(saved.value("token").toString()));
    EXPECT_FALSE(store->ReadLocalData().contains(QStringLiteral("old-secret")));

    LocalDataStore again(path);
    again.LoadLocalData();
    EXPECT_EQ(again.localUserInfo.password, QStringLiteral("old-secret"));
    EXPECT_EQ(again.localUserInfo.token, QStringLiteral("old-token"));
}

TEST_F(LocalDataStoreTest, ProtectedValueThatDoesNotDecryptReadsAsEmpty) {
    QJsonObject root = sampleFile();
    // A value marked as protected that cannot be opened makes the password empty. Unlike a format
    // error, it does not stop the rest of the file from loading.
    setMember(root, "User", "password", QStringLiteral("enc1:AAAAbroken"));
    writeFile(fileBytes(compact(root)));
    store->LoadLocalData();
    EXPECT_TRUE(store->localUserInfo.password.isEmpty());
    EXPECT_EQ(store->localUserInfo.username, QStringLiteral("alice"));
}

// A key file that cannot be read for a while: the protected password and token stay in the file
// as they were, and open again once the key can be read. A folder where the key file should be
// fails the read for root too; a key file without read permission only for other users (root
// reads it anyway, so that case is left out when the tests run as root).
TEST_F(LocalDataStoreTest, ProtectedValuesOutliveAKeyFileThatCannotBeRead) {
    enum class Block { Folder, NoPermission };
    enum class Session { Nothing, SamePasswordTypedAgain, OtherMemberLogsIn };
    const struct {
        const char* what;
        Block block;
        Session session;
        bool backAfterwards;
    } cases[] = {
        {"folder in its place, nothing changed", Block::Folder, Session::Nothing, true},
        {"folder in its place, password typed again", Block::Folder,
         Session::SamePasswordTypedAgain, true},
        {"folder in its place, another member", Block::Folder, Session::OtherMemberLogsIn, false},
        {"no read permission, nothing changed", Block::NoPermission, Session::Nothing, true},
    };
    // The key file lives in the test folder for this test only, and the path is reset after the
    // loop.
    const QString keyFile = dir.filePath("keys/.keystore");
    SecretProtector::setKeyFilePath(keyFile);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // root ignores permission bits, so removing read rights would not block the read.
        if (c.block == Block::NoPermission && ::geteuid() == 0) {
            std::printf("left out as root (permissions do not stop root): %s\n", c.what);
            continue;
        }
        QFile::remove(keyFile);
        QFile::remove(path);
        // resetForTesting() follows every change to the key file, so the next use does not rely on
        // anything read before.
        SecretProtector::resetForTesting();
        {
            LocalDataStore first(path);
            first.setLogSink([](LogLevel, const QString&) {});
            first.SetUserName("alice");
            first.SetPassword("secret pw");
            first.localUserInfo.token = "tok-1";
            ASSERT_TRUE(first.SaveLocalData());
        }
        const QJsonObject savedUser =
            QJsonDocument::fromJson(store->ReadLocalData().toUtf8()).object()["User"].toObject();
        ASSERT_TRUE(SecretProtector::isProtected(savedUser["password"].toString()));

        // The key cannot be read during a whole run of the program.
        const QString keptKey = keyFile + ".kept";
        QFile::remove(keptKey);
        if (c.block == Block::Folder) {
            ASSERT_TRUE(QFile::rename(keyFile, keptKey));
            // A folder at the key file's own path makes reading it fail, whatever the user's
            // rights.
            ASSERT_TRUE(QDir().mkpath(keyFile));
        } else {
            ASSERT_EQ(::chmod(QFile::encodeName(keyFile).constData(), 0), 0);
        }
        SecretProtector::resetForTesting();
        {
            LocalDataStore run(path);
            run.setLogSink([](LogLevel, const QString&) {});
            run.LoadLocalData();
            // Without the key the password loads empty, but the user name still loads.
            EXPECT_TRUE(run.localUserInfo.password.isEmpty());
            EXPECT_EQ(run.localUserInfo.username, QStringLiteral("alice"));
            // A real change, so this run writes a new file while the protected values cannot be
            // opened.
            run.searchHistory = {"new key"};
            if (c.session == Session::SamePasswordTypedAgain) {
                run.SetPassword("secret pw");
                run.localUserInfo.token = "tok-2";
            } else if (c.session == Session::OtherMemberLogsIn) {
                run.SetUserName("bob");
                run.SetPassword("bob pw");
            }
            ASSERT_TRUE(run.SaveLocalData());
        }

        // The key can be read again.
        if (c.block == Block::Folder) {
            ASSERT_TRUE(QDir(keyFile).removeRecursively());
            ASSERT_TRUE(QFile::rename(keptKey, keyFile));
        } else {
            ASSERT_EQ(::chmod(QFile::encodeName(keyFile).constData(), 0600), 0);
        }
        SecretProtector::resetForTesting();
        LocalDataStore next(path);
        next.setLogSink([](LogLevel, const QString&) {});
        next.LoadLocalData();
        EXPECT_EQ(next.searchHistory, QStringList{"new key"});
        if (c.backAfterwards) {
            EXPECT_EQ(next.localUserInfo.username, QStringLiteral("alice"));
            EXPECT_EQ(next.localUserInfo.password, QStringLiteral("secret pw"));
            EXPECT_EQ(next.localUserInfo.token, QStringLiteral("tok-1"));
        } else {
            // Another member's values are never paired with the first one's protected ones.
            EXPECT_EQ(next.localUserInfo.username, QStringLiteral("bob"));
            EXPECT_TRUE(next.localUserInfo.password.isEmpty());
            EXPECT_TRUE(next.localUserInfo.token.isEmpty());
        }
    }
    // Restores the default key file path for the tests that follow.
    SecretProtector::setKeyFilePath(QString());
}

// One load rule: a change to the sample file and what the store holds afterwards.
struct LoadRule {
    const char* name;
    // The change edits a fresh sample before it is written. A null check means the whole file must
    // be rejected.
    std::function<void(QJsonObject&)> change;
    std::function<void(const LocalDataStore&)> check;
};

// Each rule changes as little as possible from the sample, so a pass or a rejection points at that
// one rule.
const LoadRule kLoadRules[] = {
    {"SampleLoadsAsWritten", [](QJsonObject&) {},
     [](const LocalDataStore& s) {
         EXPECT_EQ(s.searchHistory, QStringList({"k1", "k2"}));
         ASSERT_EQ(s.mSelfPosts.size(), 2);
         EXPECT_EQ(s.mSelfPosts[0].content, QStringLiteral("post a"));
         EXPECT_EQ(s.uiConfig.FontName, QStringLiteral("Mono"));
         // PaddingIndex 1 gives 8 pixels and WordSpaceIndex 2 gives 4, from the same tables the
         // setters use.
         EXPECT_EQ(s.padding, 8);
         EXPECT_EQ(s.wordSpace, 4);
         EXPECT_EQ(s.LogIndex, 7);
         EXPECT_FALSE(s.IsPlaySearchSound);
         EXPECT_FALSE(s.KeepRepeat);
         EXPECT_FALSE(s.AutoRepeatEnable);
         EXPECT_EQ(s.AutoRepeatTypeIndex, 3);
         EXPECT_EQ(s.AutoRepeatTimesIndex, 4);
         EXPECT_EQ(s.DefaultUploadTypeIndex, 2);
     }},
    {"NumbersReadLikeTheirDigits",
     [](QJsonObject& r) {
         // Bare JSON numbers load the same as their quoted digits.
         setMember(r, "UIConfig", "FontSize", 14);
         setMember(r, "Option", "LogIndex", 3);
     },
     [](const LocalDataStore& s) {
         EXPECT_EQ(s.uiConfig.FontSize, 14);
         EXPECT_EQ(s.LogIndex, 3);
     }},
    {"KeepRepeatIgnoredWithoutItsMark",
     [](QJsonObject& r) {
         // With KeepRepeatClick "0", the KeepRepeat value in the file is ignored and keeps its
         // default, true.
         setMember(r, "Option", "KeepRepeatClick", "0");
         setMember(r, "Option", "KeepRepeat", "0");
     },
     [](const LocalDataStore& s) {
         EXPECT_TRUE(s.KeepRepeat);
         EXPECT_FALSE(s.KeepRepeatClick);
     }},
    {"KeepRepeatMissingWithItsMarkIsFalse",
     [](QJsonObject& r) { setMember(r, "Option", "KeepRepeat", QJsonValue::Undefined); },
     [](const LocalDataStore& s) {
         // With the mark set and KeepRepeat missing, KeepRepeat reads as false instead of failing
         // the load.
         EXPECT_FALSE(s.KeepRepeat);
         EXPECT_TRUE(s.KeepRepeatClick);
     }},
    {"AutoRepeatIgnoredWithoutItsMark",
     [](QJsonObject& r) { setMember(r, "Option", "ClickAutoRepeatEnable", "0"); },
     [](const LocalDataStore& s) {
         // With ClickAutoRepeatEnable "0", the enable flag, type and times keep their defaults
         // (true, 1, 12), though the sample holds 0, 3 and 4.
         EXPECT_TRUE(s.AutoRepeatEnable);
         EXPECT_EQ(s.AutoRepeatTypeIndex, 1);
         EXPECT_EQ(s.AutoRepeatTimesIndex, 12);
     }},
    {"AutoRepeatEnableMeansExactlyOne",
     [](QJsonObject& r) { setMember(r, "Option", "AutoRepeatEnable", "2"); },
     [](const LocalDataStore& s) { EXPECT_FALSE(s.AutoRepeatEnable); }},
    {"SearchSoundIgnoredWithoutItsMark",
     [](QJsonObject& r) { setMember(r, "Option", "SoundOptClick", "0"); },
     [](const LocalDataStore& s) {
         // With SoundOptClick "0", IsPlaySearchSound keeps its default, true, though the sample
         // holds "0".
         EXPECT_TRUE(s.IsPlaySearchSound);
         EXPECT_FALSE(s.SoundOptClick);
     }},
    {"SearchSoundRequiredWithItsMark",
     [](QJsonObject& r) { setMember(r, "Option", "IsPlaySearchSound", QJsonValue::Undefined); },
     nullptr},
    {"SwitchesArePositiveValues",
     [](QJsonObject& r) {
         // Switches are on only for values above zero: "5" is true and "-3" is false.
         // AutoRepeatEnable is stricter, and only "1" turns it on.
         setMember(r, "Option", "SaveUser", "5");
         setMember(r, "Option", "AutoLogin", "-3");
     },
     [](const LocalDataStore& s) {
         EXPECT_TRUE(s.SaveUser);
         EXPECT_FALSE(s.AutoLogin);
     }},
    {"MissingPhoneColorKeepsDefault",
     [](QJsonObject& r) { setMember(r, "UIConfig", "PhoneColor", QJsonValue::Undefined); },
     [](const LocalDataStore& s) {
         // PhoneColor alone may be missing: it keeps 128 while the other colours still load.
         EXPECT_EQ(s.uiConfig.PhoneColor, 128);
         EXPECT_EQ(s.uiConfig.BackgroundColor, 1);
     }},
    {"EmptyOptionalValueKeepsDefault",
     [](QJsonObject& r) {
         // An empty string or a missing key leaves an optional value at its default.
         // ChatSendStyleIndex still loads 1, so the rest of the file was used.
         setMember(r, "UIConfig", "FontIndex", "");
         setMember(r, "Option", "DefaultUploadTypeIndex", QJsonValue::Undefined);
     },
     [](const LocalDataStore& s) {
         EXPECT_EQ(s.uiConfig.FontIndex, 0);
         EXPECT_EQ(s.DefaultUploadTypeIndex, 0);
         EXPECT_EQ(s.ChatSendStyleIndex, 1);
     }},
    {"PaddingOutsideTheListIsCut",
     [](QJsonObject& r) {
         // Indexes outside the table are clamped: 2000000000 becomes index 6 with 24 pixels, and
         // -5 gives the first entry's 0 pixels.
         setMember(r, "UIConfig", "PaddingIndex", "2000000000");
         setMember(r, "UIConfig", "WordSpaceIndex", "-5");
     },
     [](const LocalDataStore& s) {
         EXPECT_EQ(s.padding, 24);
         EXPECT_EQ(s.uiConfig.PaddingIndex, 6);
         EXPECT_EQ(s.wordSpace, 0);
     }},
    {"PostsOfUnknownKindOrWithoutContentDropped",
     [](QJsonObject& r) {
         // Posts of type 10 or 0, or with empty content, are dropped one by one without failing
         // the load; only the type 4 post stays.
         r.insert("SelfPosts", QJsonArray{QJsonObject{{"type", "10"}, {"content", "fly"}},
                                          QJsonObject{{"type", "1"}, {"content", ""}},
                                          QJsonObject{{"type", "4"}, {"content", "kept"}},
                                          QJsonObject{{"type", "0"}, {"content", "zero"}}});
     },
     [](const LocalDataStore& s) {
         ASSERT_EQ(s.mSelfPosts.size(), 1);
         EXPECT_EQ(s.mSelfPosts[0].type, 4);
         EXPECT_EQ(s.mSelfPosts[0].content, QStringLiteral("kept"));
     }},
    {"MissingChatSendStyleLoadsNothing",
     [](QJsonObject& r) { setMember(r, "Option", "ChatSendStyleIndex", QJsonValue::Undefined); },
     nullptr},
    {"MissingPostContentLoadsNothing",
     [](QJsonObject& r) {
         // A post missing its content key fails the whole load, unlike empty content, which drops
         // only that post.
         r.insert("SelfPosts", QJsonArray{QJsonObject{{"type", "1"}}});
     },
     nullptr},
    {"MissingTokenLoadsNothing",
     [](QJsonObject& r) { setMember(r, "User", "token", QJsonValue::Undefined); }, nullptr},
    {"MissingFontNameLoadsNothing",
     [](QJsonObject& r) { setMember(r, "UIConfig", "FontName", QJsonValue::Undefined); }, nullptr},
    {"RequiredValueNotAnIntegerLoadsNothing",
     [](QJsonObject& r) { setMember(r, "Option", "LogIndex", "x"); }, nullptr},
    {"RequiredColourEmptyLoadsNothing",
     [](QJsonObject& r) { setMember(r, "UIConfig", "KeyWordColor", ""); }, nullptr},
    {"OptionalValueNotAnIntegerLoadsNothing",
     [](QJsonObject& r) { setMember(r, "UIConfig", "FontIndex", "abc"); }, nullptr},
    {"MissingSectionLoadsNothing", [](QJsonObject& r) { r.remove("Option"); }, nullptr},
    {"KeysNotAnArrayLoadsNothing", [](QJsonObject& r) { r.insert("Keys", "k1"); }, nullptr},
};

// Reuses the fixture, so every rule runs with a fresh folder, store and log capture.
class LocalDataLoadRuleTest : public LocalDataStoreTest,
                              public ::testing::WithParamInterface<LoadRule> {};

TEST_P(LocalDataLoadRuleTest, AppliesTheRule) {
    QJsonObject root = sampleFile();
    // The change goes to a fresh sample each time, so rules never build on each other.
    GetParam().change(root);
    writeFile(fileBytes(compact(root)));
    store->LoadLocalData();
    // A check means the file must load: no parse error is logged and nothing is kept aside.
    if (GetParam().check) {
        GetParam().check(*store);
        EXPECT_FALSE(logged(LogLevel::Error, "parse LocalData fail"));
        EXPECT_TRUE(asideFiles().isEmpty());
    } else {
        // Nothing of the file is used, and the file is kept for the member.
        expectDefaults(*store);
        EXPECT_TRUE(logged(LogLevel::Error, "parse LocalData fail"));
        // Exactly one copy of the rejected file is kept.
        EXPECT_EQ(asideFiles().size(), 1);
    }
}

// Each instance is named after its rule, so a failure names the broken rule.
INSTANTIATE_TEST_SUITE_P(Rules, LocalDataLoadRuleTest, ::testing::ValuesIn(kLoadRules),
                         [](const auto& info) { return std::string(info.param.name); });

// The trace shows -1, GetJsonInt's result for an absent key, even though the store keeps 128.
TEST_F(LocalDataStoreTest, MissingPhoneColorIsLoggedAsMinusOne) {
    QJsonObject root = sampleFile();
    setMember(root, "UIConfig", "PhoneColor", QJsonValue::Undefined);
    writeFile(fileBytes(compact(root)));
    store->LoadLocalData();
    EXPECT_TRUE(logged(LogLevel::Trace, "PhoneColor iValue=-1"));
}

// A store already changed in memory goes back to its defaults. A missing file is not created by
// the load.
TEST_F(LocalDataStoreTest, MissingFileKeepsDefaultsAndCreatesNothing) {
    store->searchHistory = {"stale"};
    store->LoadLocalData();
    expectDefaults(*store);
    EXPECT_TRUE(logged(LogLevel::Error, path + " not exist!!!"));
    EXPECT_TRUE(logged(LogLevel::Error, "getLocalData fail,data is empty"));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(asideFiles().isEmpty());
}

TEST_F(LocalDataStoreTest, CorruptFileIsKeptAsideAndNeverOverwritten) {
    // The count matches the data, but the text stops inside a string, so the JSON cannot parse.
    const QByteArray corrupt = fileBytes(QStringLiteral("{\"Keys\":[\"half"));
    writeFile(corrupt);
    store->LoadLocalData();
    expectDefaults(*store);
    EXPECT_TRUE(logged(LogLevel::Error, "parse LocalData fail"));
    const QStringList aside = asideFiles();
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(dir.filePath(aside.first())), corrupt);

    // Saving the defaults afterwards leaves the kept file alone.
    ASSERT_TRUE(store->SaveLocalData());
    // The new file holds the defaults, while the copy kept aside still holds the bad bytes.
    EXPECT_EQ(readFile(), fileBytes(kDefaultJson));
    EXPECT_EQ(readFile(dir.filePath(aside.first())), corrupt);

    // A second bad file does not replace the first one kept.
    writeFile(fileBytes(QStringLiteral("not json")));
    store->LoadLocalData();
    // Each bad file gets its own copy rather than replacing the earlier one.
    EXPECT_EQ(asideFiles().size(), 2);
}

// Unreadable files kept aside do not pile up without end: the newest few stay, and an empty file,
// which holds nothing, is removed rather than kept.
TEST_F(LocalDataStoreTest, FilesKeptAsideAreBounded) {
    // An empty file holds nothing worth keeping: it is deleted instead of kept aside.
    writeFile(QByteArray());
    store->LoadLocalData();
    EXPECT_TRUE(asideFiles().isEmpty());
    EXPECT_FALSE(QFile::exists(path));

    // MaxKept + 3 bad files in a row, more than the limit allows.
    for (int i = 0; i < KeptAside::MaxKept + 3; ++i) {
        writeFile(fileBytes(QStringLiteral("not json %1").arg(i)));
        store->LoadLocalData();
    }
    const QStringList kept = KeptAside::keptFiles(path);
    ASSERT_EQ(kept.size(), KeptAside::MaxKept);
    EXPECT_EQ(asideFiles().size(), KeptAside::MaxKept);
    // keptFiles() lists the oldest first. With the last index at 7 = MaxKept + 2, MaxKept is 5, so
    // files 0 to 2 went and 3 to 7 remain.
    EXPECT_EQ(readFile(kept.first()), fileBytes(QStringLiteral("not json 3")));
    EXPECT_EQ(readFile(kept.last()), fileBytes(QStringLiteral("not json 7")));
}

TEST_F(LocalDataStoreTest, CountLimitIsFiveMebiUnits) {
    // A count of exactly the limit is read; the text ends at the first zero unit.
    QByteArray atLimit = fileBytes(compact(sampleFile()), LocalDataStore::MaxTextUnits);
    // Pads to the 4 count bytes plus 2 bytes per unit, so the whole count is backed by data.
    atLimit.append(
        QByteArray(4 + 2 * qsizetype(LocalDataStore::MaxTextUnits) - atLimit.size(), '\0'));
    writeFile(atLimit);
    store->LoadLocalData();
    EXPECT_EQ(store->LogIndex, 7);
    EXPECT_TRUE(asideFiles().isEmpty());

    log.clear();
    // One past the limit: 5 * 1024 * 1024 + 1 = 5242881 units is refused, and the file is kept
    // aside.
    writeFile(fileBytes(compact(sampleFile()), LocalDataStore::MaxTextUnits + 1));
    store->LoadLocalData();
    expectDefaults(*store);
    EXPECT_TRUE(logged(LogLevel::Error, "LocalData len too large,len=5242881"));
    EXPECT_EQ(asideFiles().size(), 1);
}

TEST_F(LocalDataStoreTest, NegativeCountIsRejected) {
    // A negative count is refused with the same log text as a count that is too large.
    writeFile(fileBytes(compact(sampleFile()), -2));
    store->LoadLocalData();
    expectDefaults(*store);
    EXPECT_TRUE(logged(LogLevel::Error, "LocalData len too large,len=-2"));
    EXPECT_EQ(asideFiles().size(), 1);
}

TEST_F(LocalDataStoreTest, CountBeyondTheFileIsRejectedAndKept) {
    const QString json = compact(sampleFile());
    // A count 10 units beyond the data makes the read come up short. The file is kept aside
    // unchanged, byte for byte.
    const QByteArray cut = fileBytes(json, qint32(json.size() + 10));
    writeFile(cut);
    store->LoadLocalData();
    expectDefaults(*store);
    EXPECT_TRUE(logged(LogLevel::Error, "read LocalData fail"));
    ASSERT_EQ(asideFiles().size(), 1);
    EXPECT_EQ(readFile(dir.filePath(asideFiles().first())), cut);
}

TEST_F(LocalDataStoreTest, BytesBeyondTheCountAreIgnored) {
    // Bytes past the counted units are ignored, so they neither fail the load nor send the file
    // aside.
    writeFile(fileBytes(compact(sampleFile())) + QByteArray("\x01\x02\x03", 3));
    store->LoadLocalData();
    EXPECT_EQ(store->LogIndex, 7);
    EXPECT_TRUE(asideFiles().isEmpty());
}

TEST_F(LocalDataStoreTest, FileShorterThanItsCountFieldIsKeptAside) {
    // Two bytes cannot hold the 4-byte count.
    writeFile(QByteArray("\x05\x00", 2));
    store->LoadLocalData();
    expectDefaults(*store);
    EXPECT_EQ(asideFiles().size(), 1);
}

// A store whose file write fails halfway, as a full disk would.
class FailingWriteStore : public LocalDataStore {
public:
    using LocalDataStore::LocalDataStore;

protected:
    // Half of the bytes reach the open file, then the hook reports failure.
    bool writeLocalDataBytes(QIODevice& file, const QByteArray& bytes) override {
        file.write(bytes.left(bytes.size() / 2));
        return false;
    }
};

// LocalData is unchanged afterwards and no other file remains, so the half-written bytes never
// replaced it or stayed beside it.
TEST_F(LocalDataStoreTest, FailedSaveLeavesTheOldFile) {
    ASSERT_TRUE(store->SaveLocalData());
    const QByteArray before = readFile();

    FailingWriteStore failing(path);
    failing.setLogSink([this](LogLevel level, const QString& text) {
        log.push_back({level, text});
    });
    failing.searchHistory = {"new"};
    EXPECT_FALSE(failing.SaveLocalData());
    EXPECT_EQ(readFile(), before);
    EXPECT_TRUE(logged(LogLevel::Error, "write " + path + " fail"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"LocalData"});
}

TEST_F(LocalDataStoreTest, SaveIntoAMissingFolderFails) {
    // The folders on this path do not exist, so the file cannot be created, and the log line names
    // FileCreate.
    LocalDataStore nowhere(dir.filePath("no/such/folder/LocalData"));
    nowhere.setLogSink([this](LogLevel level, const QString& text) {
        log.push_back({level, text});
    });
    EXPECT_FALSE(nowhere.SaveLocalData());
    EXPECT_TRUE(logged(LogLevel::Error,
                       "FileCreate " + dir.filePath("no/such/folder/LocalData") + " fail"));
}

// What a failed save logs about the file it leaves: the previous one only when there was one.
TEST_F(LocalDataStoreTest, AFailedSaveSaysWhetherAPreviousFileIsKept) {
    const struct {
        const char* what;
        const char* file;   // inside the test folder
        bool failingWrite;  // else the file cannot be created at all
        bool previous;
    } cases[] = {
        {"folder missing", "no/such/folder/LocalData", false, false},
        {"write fails, first save", "first/LocalData", true, false},
        {"write fails over a saved file", "saved/LocalData", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = dir.filePath(QString::fromLatin1(c.file));
        // For write failures the folder is made first, so creating the file succeeds and the
        // overridden write fails.
        if (c.failingWrite) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        }
        if (c.previous) {
            LocalDataStore first(file);
            first.setLogSink([](LogLevel, const QString&) {});
            ASSERT_TRUE(first.SaveLocalData());
        }
        log.clear();
        std::unique_ptr<LocalDataStore> saving = c.failingWrite
                                                     ? std::make_unique<FailingWriteStore>(file)
                                                     : std::make_unique<LocalDataStore>(file);
        saving->setLogSink([this](LogLevel level, const QString& text) {
            log.push_back({level, text});
        });
        EXPECT_FALSE(saving->SaveLocalData());
        // A file is left only where an earlier save succeeded.
        EXPECT_EQ(QFileInfo(file).isFile(), c.previous);
        int kept = 0;
        int none = 0;
        // Counts each kind of "not saved" line; exactly one must appear, with the ending that fits
        // the case.
        for (const LogLine& line : log) {
            if (line.level != LogLevel::Error || !line.text.startsWith("LocalData not saved ("))
                continue;
            kept += line.text.endsWith("); the previous file is kept: " + file);
            none += line.text.endsWith("); there is no previous file: " + file);
        }
        EXPECT_EQ(kept, c.previous ? 1 : 0);
        EXPECT_EQ(none, c.previous ? 0 : 1);
    }
}

// --- saves that cannot finish: the previous file stays, and the failure says so ---------------

// Runs the core tests' second process and collects what it printed, line by line.
class ChildSave {
public:
    // Runs the child to the end, with its stderr passed through and its stdout split into lines.
    // The result is true only for a normal exit with code 0.
    bool run(const QStringList& args, int timeoutMs = 30000) {
        mProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mProcess.start(QString::fromUtf8(TOVAN_CORE_TEST_CHILD), args);
        if (!mProcess.waitForStarted(timeoutMs) || !mProcess.waitForFinished(timeoutMs))
            return false;
        mLines =
            QString::fromUtf8(mProcess.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        return mProcess.exitStatus() == QProcess::NormalExit && mProcess.exitCode() == 0;
    }
    // Starts it and waits for `line`; false when the process ended or the time ran out first.
    bool startUntil(const QStringList& args, const QByteArray& line, int timeoutMs = 30000) {
        // The child's stdout is read while it runs, since it never ends by itself.
        mProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mProcess.start(QString::fromUtf8(TOVAN_CORE_TEST_CHILD), args);
        QDeadlineTimer deadline(timeoutMs);
        QByteArray seen;
        while (!deadline.hasExpired() && mProcess.state() != QProcess::NotRunning) {
            // Waits at most a second at a time, so the deadline and the process state are checked
            // often. The output is gathered because the line may arrive split across reads.
            mProcess.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 1000)));
            seen += mProcess.readAllStandardOutput();
            if (seen.contains(line))
                return true;
        }
        return false;
    }
    void kill() {
        mProcess.kill();
        // Waits for the killed process, so nothing is still being written when the test reads the
        // file.
        mProcess.waitForFinished(10000);
    }
    bool printed(const QString& line) const { return mLines.contains(line); }
    QStringList lines() const { return mLines; }

private:
    QProcess mProcess;
    QStringList mLines;
};

TEST_F(LocalDataStoreTest, SaveKilledHalfWayLeavesThePreviousFile) {
    store->searchHistory = {"kept key"};
    ASSERT_TRUE(store->SaveLocalData());
    const QByteArray before = readFile();

    ChildSave child;
    // The child starts a save of its own and prints "half-written" partway through. Killing it
    // there shows what an interrupted save leaves.
    ASSERT_TRUE(child.startUntil({"save-and-hang", path}, "half-written"));
    child.kill();

    EXPECT_EQ(readFile(), before);
    LocalDataStore reloaded(path);
    reloaded.setLogSink([](LogLevel, const QString&) {});
    reloaded.LoadLocalData();
    EXPECT_EQ(reloaded.searchHistory, QStringList{"kept key"});
    EXPECT_TRUE(asideFiles().isEmpty());
    // The half-written bytes never got a name of their own beside the file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"LocalData"});
}

TEST_F(LocalDataStoreTest, SaveIntoAReadOnlyFolderKeepsThePreviousFileAndSaysSo) {
    // Under /tmp, so that an unprivileged user can reach it when the tests run as root.
    QTemporaryDir readOnly(QStringLiteral("/tmp/tovan-readonly-XXXXXX"));
    ASSERT_TRUE(readOnly.isValid());
    const QString file = readOnly.filePath("LocalData");
    LocalDataStore first(file);
    first.setLogSink([](LogLevel, const QString&) {});
    first.searchHistory = {"kept key"};
    ASSERT_TRUE(first.SaveLocalData());
    // ReadOther lets a child running as another user read the old file.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    const QByteArray before = readFile(file);
    const QFile::Permissions readAndEnter = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                            QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    // Read and enter for everyone, write for no one, so no new entry can be made in the folder.
    ASSERT_TRUE(QFile::setPermissions(readOnly.path(), readAndEnter));

    ChildSave child;
    const bool ran = child.run({"save-unprivileged", file});
    // Write rights return before any assertion can end the test, so the temporary folder can still
    // be removed.
    QFile::setPermissions(readOnly.path(), readAndEnter | QFile::WriteOwner);
    ASSERT_TRUE(ran) << child.lines().join('\n').toStdString();

    // "saved 0" is the child reporting a failed save, and the next line names where it failed:
    // creating the file.
    EXPECT_TRUE(child.printed("saved 0")) << child.lines().join('\n').toStdString();
    EXPECT_TRUE(child.printed("log FileCreate " + file + " fail"));
    bool saidKept = false;
    for (const QString& line : child.lines())
        saidKept = saidKept || (line.startsWith("log LocalData not saved (") &&
                                line.endsWith("); the previous file is kept: " + file));
    EXPECT_TRUE(saidKept) << child.lines().join('\n').toStdString();
    EXPECT_EQ(readFile(file), before);
    EXPECT_EQ(QDir(readOnly.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"LocalData"});
}

// A small tmpfs of the child's own when it has the right to mount one (otherwise a file-size
// limit, and the child says so), and a file-size limit in any case, which fails the writes the
// same way. A small file fails only when the file's buffer is flushed at the end, a large one
// already while it is written.
TEST_F(LocalDataStoreTest, SaveOnAFullDiskKeepsThePreviousFileAndSaysSo) {
    const struct {
        const char* size;
        const char* space;
    } cases[] = {
        {"small", "tmpfs"},
        {"large", "tmpfs"},
        {"small", "file-size-limit"},
        {"large", "file-size-limit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.size) + " save, " + c.space);
        // A fresh folder inside the test folder for each case, given to the child as the place to
        // save.
        QTemporaryDir folder(dir.filePath(QStringLiteral("full-XXXXXX")));
        ASSERT_TRUE(folder.isValid());
        ChildSave child;
        ASSERT_TRUE(child.run({"save-full", folder.path(), c.size, c.space}))
            << child.lines().join('\n').toStdString();
        const QString all = child.lines().join('\n');
        // The child's first line names how the full disk was simulated; it is printed for the
        // record.
        std::printf("%s save, full disk simulated by: %s\n", c.size,
                    qPrintable(child.lines().value(0)));
        EXPECT_TRUE(child.printed("saved 0")) << all.toStdString();
        // "intact yes" is the child's own report that the previous file survived.
        EXPECT_TRUE(child.printed("intact yes")) << all.toStdString();
        const QString file = folder.filePath("LocalData");
        bool saidKept = false;
        for (const QString& line : child.lines())
            saidKept = saidKept || (line.startsWith("log LocalData not saved (") &&
                                    line.endsWith("); the previous file is kept: " + file));
        EXPECT_TRUE(saidKept) << all.toStdString();
        // No partial file is left beside the old one (the filler is the test's own).
        EXPECT_TRUE(child.printed("files LocalData") || child.printed("files LocalData,filler") ||
                    child.printed("files filler,LocalData"))
            << all.toStdString();
    }
}

// The log counter is shared with the log writer: reads and writes go through the hooks.
class HookedLogIndexStore : public LocalDataStore {
public:
    using LocalDataStore::LocalDataStore;
    // Stands in for the counter the log writer shares.
    qint32 shared = 0;
    int loads = 0;
    int stores = 0;

protected:
    qint32 loadLogIndex() const override {
        // The hook is const, so the count is kept through a const_cast.
        ++const_cast<HookedLogIndexStore*>(this)->loads;
        return shared;
    }
    void storeLogIndex(qint32 value) override {
        ++stores;
        shared = value;
    }
};

// The load hands the file's 7 to storeLogIndex(). The save asks loadLogIndex(), so the 9 set
// meanwhile lands in the file instead of the 7 held since the load.
TEST_F(LocalDataStoreTest, LogCounterGoesThroughTheSharedAccess) {
    writeFile(fileBytes(compact(sampleFile())));
    HookedLogIndexStore hooked(path);
    hooked.setLogSink([](LogLevel, const QString&) {});
    hooked.LoadLocalData();
    EXPECT_EQ(hooked.shared, 7);
    EXPECT_GT(hooked.stores, 0);

    hooked.shared = 9;  // the writer moved on meanwhile
    ASSERT_TRUE(hooked.SaveLocalData());
    EXPECT_GT(hooked.loads, 0);
    LocalDataStore reader(path);
    reader.setLogSink([](LogLevel, const QString&) {});
    reader.LoadLocalData();
    EXPECT_EQ(reader.LogIndex, 9);
}

// Adding content already present with the same type moves it to the front rather than duplicating
// it. The result is 1 for a move and 2 for a new entry.
TEST_F(LocalDataStoreTest, AddSelfPostMovesAnEqualEntryToTheFront) {
    store->AddSelfPost("a", 1);
    store->AddSelfPost("b", 1);
    store->AddSelfPost("c", 1);
    store->AddSelfPost("d", 1);  // history: d c b a
    EXPECT_EQ(store->AddSelfPost("b", 1), 1);
    ASSERT_EQ(store->mSelfPosts.size(), 4);
    EXPECT_EQ(store->mSelfPosts[0].content, QStringLiteral("b"));
    EXPECT_EQ(store->mSelfPosts[1].content, QStringLiteral("d"));
    EXPECT_EQ(store->mSelfPosts[3].content, QStringLiteral("a"));
    // The same text of another kind is another entry.
    EXPECT_EQ(store->AddSelfPost("b", 2), 2);
    EXPECT_EQ(store->mSelfPosts.size(), 5);
}

TEST_F(LocalDataStoreTest, FullHistoryDropsItsOldestEntry) {
    // The newest entry goes first, so after 100 additions "0" is last.
    for (int i = 0; i < 100; ++i)
        store->AddSelfPost(QString::number(i), 1);
    EXPECT_EQ(store->mSelfPosts.size(), 100);
    EXPECT_EQ(store->mSelfPosts.last().content, QStringLiteral("0"));
    // A full history of 100 drops its last, oldest entry "0", so "1" becomes last.
    EXPECT_EQ(store->AddSelfPost("new", 1), 2);
    ASSERT_EQ(store->mSelfPosts.size(), 100);
    EXPECT_EQ(store->mSelfPosts.first().content, QStringLiteral("new"));
    EXPECT_EQ(store->mSelfPosts.last().content, QStringLiteral("1"));
    EXPECT_TRUE(logged(LogLevel::Debug, "remove mSelfPosts last item"));
}

TEST_F(LocalDataStoreTest, DeleteSelfPostParsesThePickerText) {
    // The text is a bracketed label, two blanks, then the content; here the label selects type 3.
    // Only the first matching entry goes, so the type-1 "abc" and the second type-3 "abc" stay.
    store->mSelfPosts = {{3, "x"}, {1, "abc"}, {3, "abc"}, {3, "abc"}, {4, "a  b"}};
    store->DeleteSelfPost(QStringLiteral(u"[\u94C1\u8DEF]  abc"));  // [铁路]
    ASSERT_EQ(store->mSelfPosts.size(), 4);
    EXPECT_EQ(store->mSelfPosts[1].type, 1);
    EXPECT_EQ(store->mSelfPosts[2].type, 3);
    EXPECT_TRUE(logged(LogLevel::Debug, "delete self post: abc"));

    store->DeleteSelfPost(QStringLiteral(u"[\u8F66\u8058]  a  b"));  // content with blanks
    EXPECT_EQ(store->mSelfPosts.size(), 3);

    // A label and content that match nothing leave the history as it was.
    store->DeleteSelfPost(QStringLiteral(u"[\u62FC\u7BB1]  missing"));
    EXPECT_EQ(store->mSelfPosts.size(), 3);
}

// A bracketed label that names no type, text without a label, and a bracketed number are all
// refused with the same error, and nothing is removed.
TEST_F(LocalDataStoreTest, DeleteSelfPostRefusesAnUnknownLabel) {
    store->mSelfPosts = {{10, "abc"}, {1, "abc"}};
    for (const QString& item : {QStringLiteral(u"[\u98DE\u7BB1]  abc"), QStringLiteral("abc"),
                                QStringLiteral("[1]  abc")}) {
        log.clear();
        store->DeleteSelfPost(item);
        EXPECT_TRUE(logged(LogLevel::Error, "deleteSelfPost fail,type invaild"))
            << item.toStdString();
        EXPECT_EQ(store->mSelfPosts.size(), 2);
    }
}

TEST_F(LocalDataStoreTest, DisplayIndexesGiveTheListsPixelValues) {
    // Padding is 6, 8, 10, 12, 16, 20 and 24 pixels for indexes 0 to 6. Index 7 is clamped to 24
    // and -1 to 6.
    const int paddings[][2] = {{0, 6},  {1, 8},  {2, 10}, {3, 12}, {4, 16},
                               {5, 20}, {6, 24}, {7, 24}, {-1, 6}};
    for (const auto& [index, pixels] : paddings) {
        store->SetPaddingIndex(index);
        EXPECT_EQ(store->padding, pixels) << index;
    }
    EXPECT_TRUE(logged(LogLevel::Debug, "padding=24"));
    // Word space is twice the index up to 10, so 7 gives 14. Index 11 stays at 20 and -2 gives 0.
    const int spaces[][2] = {{0, 0}, {7, 14}, {10, 20}, {11, 20}, {-2, 0}};
    for (const auto& [index, pixels] : spaces) {
        store->SetWordSpaceIndex(index);
        EXPECT_EQ(store->wordSpace, pixels) << index;
    }
}

TEST_F(LocalDataStoreTest, AutoRepeatAccessors) {
    // Negative type and times are stored as 0.
    store->SetAutoRepeat(true, -1, -7);
    EXPECT_EQ(store->AutoRepeatTypeIndex, 0);
    EXPECT_EQ(store->AutoRepeatTimesIndex, 0);
    store->SetAutoRepeat(true, 2, 9);
    EXPECT_EQ(store->GetAutoRepeatType(), 2);
    EXPECT_EQ(store->GetAutoRepeatTimes(), 9);
    store->SetAutoRepeat(false, 2, 9);
    // With auto repeat off, the getters give 0 for the type and -1 for the times, whatever is
    // stored.
    EXPECT_EQ(store->GetAutoRepeatType(), 0);
    EXPECT_EQ(store->GetAutoRepeatTimes(), -1);
}

// The second file lacks AutoLogin, so it fails. Padding 8 from the first load must not survive it,
// and everything goes back to the defaults.
TEST_F(LocalDataStoreTest, FailedLoadAfterAGoodOneResetsEverything) {
    writeFile(fileBytes(compact(sampleFile())));
    store->LoadLocalData();
    ASSERT_EQ(store->padding, 8);
    QJsonObject root = sampleFile();
    setMember(root, "UIConfig", "PaddingIndex", "6");
    setMember(root, "Option", "AutoLogin", QJsonValue::Undefined);
    writeFile(fileBytes(compact(root)));
    store->LoadLocalData();
    expectDefaults(*store);
}

struct JsonIntCase {
    const char* json;  // the value of key "v", or nullptr for a missing key
    int expected;
    bool ok;
};

// A missing key, null and an empty string give -1 with ok true. Text that is not a number, a
// fraction, a value beyond 32 bits, a bool or an array give -1 with ok false. Quoted digits read
// like bare ones.
TEST(LocalDataJsonReaderTest, GetJsonInt) {
    const JsonIntCase cases[] = {
        {R"("12")", 12, true},   {"12", 12, true},    {nullptr, -1, true},
        {R"("")", -1, true},     {"null", -1, true},  {R"("-5")", -5, true},
        {R"("abc")", -1, false}, {"12.5", -1, false}, {R"("99999999999")", -1, false},
        {"true", -1, false},     {"[1]", -1, false},
    };
    for (const JsonIntCase& c : cases) {
        const QByteArray doc = c.json ? QByteArray(R"({"v":)") + c.json + "}" : QByteArray("{}");
        const QJsonObject object = QJsonDocument::fromJson(doc).object();
        // ok starts opposite to the expected result, so a call that never sets it fails the check.
        bool ok = !c.ok;
        EXPECT_EQ(LocalDataStore::GetJsonInt(object, "v", &ok), c.expected) << doc.constData();
        EXPECT_EQ(ok, c.ok) << doc.constData();
    }
}

TEST(LocalDataJsonReaderTest, GetJsonValueAndGetJsonArrayInt) {
    // Unlike GetJsonInt, only a bare integer reads, so the quoted "45" fails, as do the fraction
    // and null. An index outside the array, or a value that is not an array, gives -1 with ok
    // true.
    const QJsonObject push =
        QJsonDocument::fromJson(R"({"type":2,"ids":[123,"45",6.5,null]})").object();
    // A missing key gives an undefined value, not null.
    EXPECT_TRUE(LocalDataStore::GetJsonValue(push, "missing").isUndefined());
    const QJsonValue ids = LocalDataStore::GetJsonValue(push, "ids");
    ASSERT_TRUE(ids.isArray());

    struct Case {
        QJsonValue array;
        int index;
        int expected;
        bool ok;
    };
    const Case cases[] = {
        {ids, 0, 123, true},         {ids, 1, -1, false},          {ids, 2, -1, false},
        {ids, 3, -1, false},         {ids, 4, -1, true},           {ids, -1, -1, true},
        {QJsonValue(), 0, -1, true}, {QJsonValue(5), 0, -1, true},
    };
    for (const Case& c : cases) {
        bool ok = !c.ok;
        EXPECT_EQ(LocalDataStore::GetJsonArrayInt(c.array, c.index, &ok), c.expected) << c.index;
        EXPECT_EQ(ok, c.ok) << c.index;
    }
}

}  // namespace
