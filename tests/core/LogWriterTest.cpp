#include "core/LogWriter.h"

#include "core/GlobalValUtil.h"
#include "core/Log.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

// The bounds the README promises, pinned here rather than read from the writer: a line's text is
// cut to 8 KiB, a file is full past 5 MiB, the folder keeps ten log files.
constexpr qsizetype kLineTextBytes = 8 * 1024;
constexpr qint64 kLogFileBytes = 5 * 1024 * 1024;
constexpr int kLogFilesKept = 10;

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Ends a death-test child (no destructor runs after this). It works in its parent's test
// folder, which the parent removes.
[[noreturn]] void exitChild(bool ok) {
    ::_exit(ok ? 0 : 1);
}

// A writer in a private data folder, with a settable clock and all levels let through.
class LogWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_writer.InitLogDir(m_dir.path());
        m_writer.setClock([this] { return m_now; });
        m_writer.setVerboseGate([this] { return m_verbose.load(); });
    }

    QString logsDir() const { return m_dir.path() + "/logs"; }
    QString logFile(const char* name) const { return logsDir() + "/" + name; }

    void makeFileOfSize(const char* name, qint64 size) {
        QFile file(logFile(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(size));
    }

    QTemporaryDir m_dir;
    LogWriter m_writer;
    QDateTime m_now{QDate(2021, 4, 23), QTime(9, 5, 7, 31)};
    std::atomic<bool> m_verbose{true};
};

TEST_F(LogWriterTest, WritesOneLineInTheDocumentedFormat) {
    m_writer.WriteLog(LogLevel::Info, "LOG_UI", "abc");

    const QByteArray expected =
        "[2021/4/23 9:5:7:31] TID: " + QByteArray::number(::gettid()) + " [INFO] LOG_UI abc\n";
    EXPECT_EQ(readAll(logFile("log_2021_04_23-0")), expected);
    EXPECT_TRUE(QFileInfo(logsDir()).isDir());
}

TEST_F(LogWriterTest, LevelNamesAndEmptyFields) {
    struct Case {
        LogLevel level;
        QByteArray tag;
        QByteArray text;
        QByteArray expectedTail;
    };
    const Case cases[] = {
        {LogLevel::Trace, "T", "x", "[TRACE] T x\n"},
        {LogLevel::Debug, "T", "x", "[DEBUG] T x\n"},
        {LogLevel::Info, "T", "x", "[INFO] T x\n"},
        {LogLevel::Warn, "T", "x", "[WARN] T x\n"},
        {LogLevel::Error, "T", "x", "[ERROR] T x\n"},
        {static_cast<LogLevel>(5), "T", "x", "[] T x\n"},
        {static_cast<LogLevel>(-1), "T", "x", "[] T x\n"},
        {LogLevel::Info, "", "text", "[INFO]  text\n"},
        {LogLevel::Info, "TAG", "", "[INFO] TAG \n"},
        {LogLevel::Info, "中文", "运价 abc", "[INFO] 中文 运价 abc\n"},
    };
    for (const Case& c : cases) {
        QFile::remove(logFile("log_2021_04_23-0"));
        m_writer.WriteLog(c.level, c.tag, c.text);
        const QByteArray line = readAll(logFile("log_2021_04_23-0"));
        EXPECT_TRUE(line.endsWith(c.expectedTail))
            << "level " << int(c.level) << ": " << line.data();
        EXPECT_EQ(line.count('\n'), 1);
    }
}

TEST_F(LogWriterTest, DateAndTimeFieldsHaveNoLeadingZeros) {
    m_now = QDateTime(QDate(2022, 12, 31), QTime(23, 59, 58, 999));
    m_writer.WriteLog(LogLevel::Info, "T", "late");
    EXPECT_TRUE(readAll(logFile("log_2022_12_31-0")).startsWith("[2022/12/31 23:59:58:999] TID: "));

    m_now = QDateTime(QDate(2023, 1, 2), QTime(0, 0, 0, 0));
    m_writer.WriteLog(LogLevel::Info, "T", "early");
    EXPECT_TRUE(readAll(logFile("log_2023_01_02-0")).startsWith("[2023/1/2 0:0:0:0] TID: "));
}

TEST_F(LogWriterTest, TraceAndDebugOnlyWhileTheGateAllows) {
    m_verbose = false;
    for (int level = 0; level <= 4; ++level)
        m_writer.WriteLog(static_cast<LogLevel>(level), "T", "line" + QByteArray::number(level));
    QByteArray content = readAll(logFile("log_2021_04_23-0"));
    EXPECT_FALSE(content.contains("line0"));
    EXPECT_FALSE(content.contains("line1"));
    EXPECT_TRUE(content.contains("[INFO] T line2"));
    EXPECT_TRUE(content.contains("[WARN] T line3"));
    EXPECT_TRUE(content.contains("[ERROR] T line4"));

    m_verbose = true;
    m_writer.WriteLog(LogLevel::Trace, "T", "trace-now");
    m_writer.WriteLog(LogLevel::Debug, "T", "debug-now");
    content = readAll(logFile("log_2021_04_23-0"));
    EXPECT_TRUE(content.contains("[TRACE] T trace-now"));
    EXPECT_TRUE(content.contains("[DEBUG] T debug-now"));
}

TEST_F(LogWriterTest, FileOfExactlyTheLimitIsStillAppendedTo) {
    makeFileOfSize("log_2021_04_23-0", kLogFileBytes);
    m_writer.WriteLog(LogLevel::Info, "T", "more");
    EXPECT_EQ(m_writer.logIndex(), 0);
    EXPECT_GT(QFileInfo(logFile("log_2021_04_23-0")).size(), kLogFileBytes);
    EXPECT_FALSE(QFileInfo::exists(logFile("log_2021_04_23-1")));
}

TEST_F(LogWriterTest, LargerFileAdvancesTheCounterOncePerLine) {
    makeFileOfSize("log_2021_04_23-0", kLogFileBytes + 1);
    // The next file is full as well, but it is measured only when the next line comes.
    makeFileOfSize("log_2021_04_23-1", kLogFileBytes + 1);

    m_writer.WriteLog(LogLevel::Info, "T", "first");
    EXPECT_EQ(m_writer.logIndex(), 1);
    EXPECT_TRUE(readAll(logFile("log_2021_04_23-1")).endsWith("[INFO] T first\n"));

    m_writer.WriteLog(LogLevel::Info, "T", "second");
    EXPECT_EQ(m_writer.logIndex(), 2);
    EXPECT_TRUE(readAll(logFile("log_2021_04_23-2")).endsWith("[INFO] T second\n"));
    EXPECT_EQ(QFileInfo(logFile("log_2021_04_23-0")).size(), kLogFileBytes + 1);
}

TEST_F(LogWriterTest, NewDayKeepsTheCounter) {
    m_writer.setLogIndex(3);
    m_now = QDateTime(QDate(2021, 4, 23), QTime(23, 59, 59, 999));
    m_writer.WriteLog(LogLevel::Info, "T", "evening");
    m_now = QDateTime(QDate(2021, 4, 24), QTime(0, 0, 0, 1));
    m_writer.WriteLog(LogLevel::Info, "T", "morning");

    EXPECT_TRUE(readAll(logFile("log_2021_04_23-3")).contains("evening"));
    EXPECT_TRUE(readAll(logFile("log_2021_04_24-3")).contains("morning"));
    EXPECT_EQ(m_writer.logIndex(), 3);
    EXPECT_EQ(m_writer.MakeLogFileName(), QByteArray("log_2021_04_24-3"));
}

TEST_F(LogWriterTest, CounterLivesInTheGivenStorage) {
    qint32 stored = 7;  // as loaded from the settings
    m_writer.setLogIndexStorage(&stored);
    EXPECT_EQ(m_writer.logIndex(), 7);
    makeFileOfSize("log_2021_04_23-7", kLogFileBytes + 100);

    m_writer.WriteLog(LogLevel::Info, "T", "x");
    EXPECT_EQ(stored, 8);
    EXPECT_TRUE(QFileInfo::exists(logFile("log_2021_04_23-8")));
    m_writer.setLogIndexStorage(nullptr);
}

TEST_F(LogWriterTest, FileIsPrivateAndReopenedAfterRemoval) {
    m_writer.WriteLog(LogLevel::Info, "T", "one");
    const QString path = logFile("log_2021_04_23-0");
    EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                               QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    // No handle stays open: another program may delete the file, and the next line recreates it.
    ASSERT_TRUE(QFile::remove(path));
    m_writer.WriteLog(LogLevel::Info, "T", "two");
    EXPECT_TRUE(readAll(path).endsWith("[INFO] T two\n"));
    EXPECT_FALSE(readAll(path).contains("one"));
}

TEST_F(LogWriterTest, FolderRemovedWhileRunningIsMadeAgain) {
    m_writer.WriteLog(LogLevel::Info, "T", "one");
    ASSERT_TRUE(QDir(logsDir()).removeRecursively());
    m_writer.WriteLog(LogLevel::Info, "T", "two");
    EXPECT_TRUE(readAll(logFile("log_2021_04_23-0")).endsWith("[INFO] T two\n"));
    EXPECT_EQ(
        QFileInfo(logsDir()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
        QFileDevice::Permissions());
}

TEST_F(LogWriterTest, LinesAreLostQuietlyWhenTheFolderIsUnusable) {
    // The log folder is replaced by a plain file: nothing can be opened below it.
    ASSERT_TRUE(QDir(logsDir()).removeRecursively());
    {
        QFile blocker(logsDir());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    m_writer.WriteLog(LogLevel::Error, "T", "lost");
    EXPECT_TRUE(QFileInfo(logsDir()).isFile());

    LogWriter noFolder;  // InitLogDir never ran: the line must not go to the file system root
    noFolder.WriteLog(LogLevel::Error, "T", "lost");
    EXPECT_TRUE(noFolder.logDir.isEmpty());
}

TEST_F(LogWriterTest, ConcurrentWritersProduceWholeLines) {
    constexpr int kThreads = 8;
    constexpr int kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            const QByteArray text = "thread" + QByteArray::number(t) + " " + QByteArray(40, 'x');
            for (int i = 0; i < kLines; ++i)
                m_writer.WriteLog(LogLevel::Info, "T", text + " #" + QByteArray::number(i));
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    const QList<QByteArray> lines = readAll(logFile("log_2021_04_23-0")).split('\n');
    ASSERT_EQ(lines.size(), kThreads * kLines + 1);
    EXPECT_TRUE(lines.last().isEmpty());
    const QRegularExpression whole(
        "^\\[2021/4/23 9:5:7:31\\] TID: \\d+ \\[INFO\\] T thread(\\d) x{40} #(\\d+)$");
    std::vector<std::vector<int>> seen(kThreads);
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QRegularExpressionMatch match = whole.match(QString::fromUtf8(lines[i]));
        ASSERT_TRUE(match.hasMatch()) << lines[i].data();
        seen[match.captured(1).toInt()].push_back(match.captured(2).toInt());
    }
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(int(seen[t].size()), kLines);
        for (int i = 0; i < kLines; ++i)
            EXPECT_EQ(seen[t][i], i) << "thread " << t;  // each thread's lines in its own order
    }
}

TEST_F(LogWriterTest, ControlBytesAndBrokenUtf8AreEscapedSoAnEntryStaysOneLine) {
    struct Case {
        const char* name;
        QByteArray text;
        QByteArray written;
    };
    const Case cases[] = {
        {"line feed", "a\nb", "a\\nb"},
        {"carriage return", "a\r\nforged [ERROR] line", "a\\r\\nforged [ERROR] line"},
        {"tab", "a\tb", "a\\tb"},
        {"terminal escape", "\x1b[31mred", "\\x1B[31mred"},
        {"nul and delete", QByteArray("a\0b\x7f", 4), "a\\x00b\\x7F"},
        {"C1 control character",
         "a\xc2\x9b"
         "31m",
         "a\\xC2\\x9B31m"},
        {"byte that starts no character", "a\xff\xfe", "a\\xFF\\xFE"},
        {"character cut short", "a\xe8\xbf", "a\\xE8\\xBF"},
        {"overlong form", "\xc0\xaf", "\\xC0\\xAF"},
        {"surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80"},
        {"Chinese, a no-break space and a backslash stay", "运价 \xc2\xa0 C:\\x \xf0\x9f\x9a\x9a",
         "运价 \xc2\xa0 C:\\x \xf0\x9f\x9a\x9a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(logFile("log_2021_04_23-0"));
        m_writer.WriteLog(LogLevel::Info, "T", c.text);
        const QByteArray line = readAll(logFile("log_2021_04_23-0"));
        EXPECT_TRUE(line.endsWith("[INFO] T " + c.written + "\n")) << line.data();
        EXPECT_EQ(line.count('\n'), 1);
        EXPECT_EQ(LogWriter::escapeControls(c.text), c.written);
    }
    // A tag is written under the same rule.
    QFile::remove(logFile("log_2021_04_23-0"));
    m_writer.WriteLog(LogLevel::Info, "T\nX", "y");
    EXPECT_TRUE(readAll(logFile("log_2021_04_23-0")).endsWith("[INFO] T\\nX y\n"));
}

TEST_F(LogWriterTest, AHugeTextIsCutToAShortLineThatSaysItsLength) {
    // 20 MB of three-byte characters: the cut falls inside one and goes back to its start.
    const QByteArray huge = QByteArray("运").repeated(7 * 1024 * 1024 - 1) + "<end>";
    m_writer.WriteLog(LogLevel::Error, "T", huge);
    m_writer.WriteLog(LogLevel::Info, "T", "next");

    const QByteArray content = readAll(logFile("log_2021_04_23-0"));
    EXPECT_LT(content.size(), kLineTextBytes + 200);
    const QList<QByteArray> lines = content.split('\n');
    ASSERT_EQ(lines.size(), 3);
    // The text kept is 8 KiB less the part of a character the cut would split.
    const qsizetype textStart = lines[0].indexOf("[ERROR] T ") + 10;
    const qsizetype kept = lines[0].lastIndexOf("... (") - textStart;
    EXPECT_LE(kept, kLineTextBytes);
    EXPECT_GT(kept, kLineTextBytes - 3);
    EXPECT_TRUE(lines[0].endsWith("... (" + QByteArray::number(huge.size()) + " bytes in all)"))
        << lines[0].right(60).data();
    EXPECT_FALSE(lines[0].contains("<end>"));
    EXPECT_FALSE(lines[0].contains("\\x")) << "a character was cut in two";
    EXPECT_TRUE(lines[1].endsWith("[INFO] T next"));
    EXPECT_EQ(m_writer.logIndex(), 0);

    struct CutCase {
        QByteArray text;
        qsizetype limit;
        QByteArray cut;
    };
    const CutCase cuts[] = {
        {"abcdef", 6, "abcdef"},
        {"abcdefg", 6, "abcdef... (7 bytes in all)"},
        {"ab运c", 3, "ab... (6 bytes in all)"},
        {"ab运c", 4, "ab... (6 bytes in all)"},
        {"ab运c", 5, "ab运... (6 bytes in all)"},
        {"", 0, ""},
    };
    for (const CutCase& c : cuts)
        EXPECT_EQ(LogWriter::cutText(c.text, c.limit), c.cut) << c.text.data() << " " << c.limit;
    EXPECT_EQ(logExcerpt(QByteArray(5000, 'x')),
              QByteArray(kLogExcerptBytes, 'x') + "... (5000 bytes in all)");
}

TEST_F(LogWriterTest, TheFolderKeepsABoundedNumberOfLogFiles) {
    // Each line finds its file over the size limit, as under a flood of lines: a new file each.
    for (int i = 0; i < 3 * kLogFilesKept; ++i) {
        const QByteArray name = m_writer.MakeLogFileName();
        makeFileOfSize(name.constData(), kLogFileBytes + 1);
        m_writer.WriteLog(LogLevel::Info, "T", "line " + QByteArray::number(i));
    }
    const QStringList files = QDir(logsDir()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(files.size(), kLogFilesKept) << files.join(' ').toStdString();
    // The newest stay: the file written last and those just before it.
    const int last = m_writer.logIndex();
    EXPECT_EQ(last, 3 * kLogFilesKept);
    for (int i = last - kLogFilesKept + 1; i <= last; ++i)
        EXPECT_TRUE(files.contains(QStringLiteral("log_2021_04_23-%1").arg(i))) << i;
}

TEST_F(LogWriterTest, OldFilesGoFirstAndOtherFilesStay) {
    // Earlier runs' files of other days, the oldest by their time of last change.
    const QDateTime base(QDate(2021, 3, 1), QTime(12, 0));
    for (int i = 0; i < kLogFilesKept + 3; ++i) {
        const QByteArray name = LogWriter::fileNameFor(QDate(2021, 3, 1).addDays(i), 0);
        makeFileOfSize(name.constData(), 10);
        QFile file(logFile(name.constData()));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(base.addDays(i), QFileDevice::FileModificationTime));
    }
    // Not the writer's: kept whatever their age.
    for (const char* name : {"notes.txt", "log_2021_03_01-0.bak", "log_backup"})
        makeFileOfSize(name, 10);

    m_writer.WriteLog(LogLevel::Info, "T", "first line of the run");

    const QStringList files = QDir(logsDir()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(files.size(), kLogFilesKept + 3) << files.join(' ').toStdString();
    for (const char* name : {"notes.txt", "log_2021_03_01-0.bak", "log_backup", "log_2021_04_23-0"})
        EXPECT_TRUE(files.contains(QString::fromUtf8(name))) << name;
    // Of the thirteen old files the nine newest remain beside today's.
    for (int i = 0; i < kLogFilesKept + 3; ++i) {
        const QString name =
            QString::fromUtf8(LogWriter::fileNameFor(QDate(2021, 3, 1).addDays(i), 0));
        EXPECT_EQ(files.contains(name), i >= 4) << name.toStdString();
    }
}

TEST(LogWriterMaskTest, MasksPasswordsAndTokens) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        // Form text: the value runs to the next "&", blank or the end.
        {"token=abc&limit=20", "token=******&limit=20"},
        {"offset=0&token=abc&limit=20", "offset=0&token=******&limit=20"},
        {"username=li&password=p@ss w0rd", "username=li&password=****** w0rd"},
        {"url=https://h/vd/user/login,post_data: username=a&password=x&deviceid=1",
         "url=https://h/vd/user/login,post_data: username=a&password=******&deviceid=1"},
        {"Token=ABC&PASSWORD=def", "Token=******&PASSWORD=******"},
        {"newpassword=a1&oldpassword=b2", "newpassword=******&oldpassword=******"},
        {"password=&token=", "password=&token="},
        // A value holding another name whose value runs past the first one's end.
        {"password=\"truename\" :\t\"Zq9x\",x=1", "password=****** :\t\"******\",x=1"},
        {"{\"token\":\"token\":\"Zq9x\"}", "{\"token\":\"******\":\"******\"}"},
        // A masked value that ends where a masked value inside it runs on is one masked range.
        {"{\"password\":\"a password=\",\"b\":1}", "{\"password\":\"******"},
        {"token=abc\nnext", "token=******\nnext"},
        // JSON text: string members, with or without blanks around the colon.
        {"{\"username\":\"li\",\"password\":\"secret\",\"token\":\"t0k\"}",
         "{\"username\":\"li\",\"password\":\"******\",\"token\":\"******\"}"},
        {"{\"password\" : \"secret\", \"token\":\t\"t\"}",
         "{\"password\" : \"******\", \"token\":\t\"******\"}"},
        {"{\"password\":\"a\\\"b\",\"x\":\"y\"}", "{\"password\":\"******\",\"x\":\"y\"}"},
        {"{\"User\":{\"username\":\"u\",\"password\":\"enc1:QUJD\",\"token\":\"enc1:REVG\"}}",
         "{\"User\":{\"username\":\"u\",\"password\":\"******\",\"token\":\"******\"}}"},
        {"{\"mToken\":\"abc\"}", "{\"mToken\":\"******\"}"},
        {"{\"token\":12345}", "{\"token\":12345}"},
        {"{\"tokenExpire\":\"2021-01-01\"}", "{\"tokenExpire\":\"2021-01-01\"}"},
        {"{\"password\":\"cut off", "{\"password\":\"******"},
        // JSON inside another JSON string.
        {"{\"body\":\"{\\\"password\\\":\\\"pw\\\",\\\"a\\\":1}\"}",
         "{\"body\":\"{\\\"password\\\":\\\"******\\\",\\\"a\\\":1}\"}"},
        {"{\"body\":\"{\\\"token\\\":\\\"a\\\\\\\"b\\\"}\"}",
         "{\"body\":\"{\\\"token\\\":\\\"******\\\"}\"}"},
        // XMPP authentication.
        {"<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='PLAIN'>AGFsaWNlAHB3</auth>",
         "<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='PLAIN'>******</auth>"},
        {"<response xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>Yz1iaXdz</response>",
         "<response xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>******</response>"},
        {"<iq type='set'><query xmlns='jabber:iq:auth'><username>a</username>"
         "<password>pw</password><digest>d1</digest></query></iq>",
         "<iq type='set'><query xmlns='jabber:iq:auth'><username>a</username>"
         "<password>******</password><digest>******</digest></query></iq>"},
        // A secret in the start tag is masked as well as the content (found by fuzzing).
        {"<auth mechanism='\"token\":\"t0k\"'>AGFsaWNlAHB3</auth>",
         "<auth mechanism='\"token\":\"******\"'>******</auth>"},
        {"<sasl:auth mechanism='PLAIN'>AGE=</sasl:auth>",
         "<sasl:auth mechanism='PLAIN'>******</sasl:auth>"},
        {"<authentication/><auth mechanism='EXTERNAL'/><authz>x</authz>",
         "<authentication/><auth mechanism='EXTERNAL'/><authz>x</authz>"},
        // A name inside an authentication element whose value runs past the element's end: the
        // value is masked too, and what a second masking would read as the element's content
        // (up to the next "<", the closing tag being gone) with it.
        {"<digest>a\",\"password\":\"</digest>SECRET1\"", "<digest>******"},
        {"<digest>\"password\":\"</digest>SECRET1\"</query>", "<digest>******</query>"},
        {"<password>x token=</password>SECRET2&y=1", "<password>******"},
        {"<response xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>\"token\":\"</response><x/>"
         "SECRET3\"</iq>",
         "<response xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>******</iq>"},
        {"<auth mechanism='PLAIN'>\\\"token\\\":\\\"</auth>SECRET4\\\"}",
         "<auth mechanism='PLAIN'>******"},
        {"<digest>\"password\":\"inside\"</digest> after", "<digest>******</digest> after"},
        // The same, element after element: each one's masked value takes the next one's start.
        {"<password>x token=</password>SECRET5&y=1<password>x token=</password>SECRET6&y=1<"
         "password>x token=</password>SECRET7&y=1<x/>",
         "<password>******<password>******<password>******<x/>"},
        // A value that takes the ">" of the start tag around it: the tag then ends further on,
        // and what follows there is that element's content.
        {"<auth a='\"token\":\"x'>SECRET9</auth>'\">MORE</x>",
         "<auth a='\"token\":\"******\">******</x>"},
        // A masked range that takes a form value's end: the value reaches on to its own end.
        {"password=ab<digest> SECRET8</digest> after", "password=****** after"},
        // Personal data of registration and profile bodies and replies; shift codes stay.
        {"truename=Zhang&idnumber=11010119900101123X&telephone2=021&cellphone=138&mphone1Type=1",
         "truename=******&idnumber=******&telephone2=******&cellphone=******&mphone1Type=1"},
        {"phone1=021&mobilephone3=137&addr=Road%201&company=Yuanhang",
         "phone1=******&mobilephone3=******&addr=******&company=Yuanhang"},
        {"{\"truename\":\"张伟\",\"idnumber\":\"1101\",\"mobilephone2\":\"139\",\"sex\":1}",
         "{\"truename\":\"******\",\"idnumber\":\"******\",\"mobilephone2\":\"******\",\"sex\":1}"},
        {"{\"address\":\"x\",\"phoneType\":\"y\"}", "{\"address\":\"x\",\"phoneType\":\"y\"}"},
        // Nothing to mask: the text is returned as it is.
        {"", ""},
        {"plain text without secrets", "plain text without secrets"},
        {"the word password alone, and token: abc", "the word password alone, and token: abc"},
        {"运价 password=密码&x=1", "运价 password=******&x=1"},
    };
    for (const Case& c : cases) {
        const QByteArray masked = LogWriter::maskSecrets(c.text);
        EXPECT_EQ(masked, QByteArray(c.expected)) << c.text;
        // Masking a masked line changes nothing, and no secret of the table survives.
        EXPECT_EQ(LogWriter::maskSecrets(masked), masked) << c.text;
        EXPECT_FALSE(masked.contains("SECRET")) << c.text;
    }
}

TEST_F(LogWriterTest, MasksTheTextOfEveryLineButNotTheTag) {
    m_writer.WriteLog(LogLevel::Debug, "password=tag",
                      "{\"password\":\"secret\"} token=abc&limit=5");
    const QByteArray line = readAll(logFile("log_2021_04_23-0"));
    EXPECT_TRUE(
        line.endsWith("[DEBUG] password=tag {\"password\":\"******\"} token=******&limit=5\n"))
        << line.data();
    EXPECT_FALSE(line.contains("secret"));
}

TEST(LogWriterFileSizeTest, MeasuresFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString empty = dir.path() + "/empty";
    const QString some = dir.path() + "/some";
    QFile(empty).open(QIODevice::WriteOnly);
    {
        QFile file(some);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(1234, 'a'));
    }
    EXPECT_EQ(LogWriter::GetFileSize(empty.toUtf8()), 0);
    EXPECT_EQ(LogWriter::GetFileSize(some.toUtf8()), 1234);
    EXPECT_EQ(LogWriter::GetFileSize((dir.path() + "/missing").toUtf8()), -1);
    EXPECT_EQ(LogWriter::GetFileSize(dir.path().toUtf8()), -1);
}

// The default gate asks the process-wide member record. That record is process-wide state, so
// the check runs in a child process of its own.
TEST(LogWriterRoleDeathTest, DebugLinesFollowTheLoggedInMembersRole) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            bool ok = false;
            {
                QTemporaryDir dir;
                LogWriter writer;
                writer.InitLogDir(dir.path());
                const QString file =
                    dir.path() + "/logs/" + QString::fromUtf8(writer.MakeLogFileName());

                writer.WriteLog(LogLevel::Debug, "T", "before-global");
                GlobalValUtil* global = GlobalValUtil::createInstance();
                writer.WriteLog(LogLevel::Debug, "T", "role-0");
                global->mUserInfo.update([](userinfo_tag& info) { info.role = 3; });
                writer.WriteLog(LogLevel::Debug, "T", "role-3");
                global->mUserInfo.update([](userinfo_tag& info) { info.role = 9; });
                writer.WriteLog(LogLevel::Trace, "T", "role-9");
                writer.WriteLog(LogLevel::Info, "T", "info-9");

                const QByteArray content = readAll(file);
                ok = !content.contains("before-global") && !content.contains("role-0") &&
                     content.contains("[DEBUG] T role-3") && !content.contains("role-9") &&
                     content.contains("[INFO] T info-9");
            }
            exitChild(ok);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
