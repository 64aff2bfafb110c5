/*
 * Tests the FuncLib helpers group by group: size, number and duration texts, tick arithmetic, CRLF
 * trimming, splitting and substring extraction, StrEnc/StrDec, escaping, random text, and file
 * copying and deletion. The table-driven tests pin exact outputs, including edge inputs such as
 * zero, empty text and the largest quint32. The file tests run in a fresh QTemporaryDir. They
 * build their inputs with make and read results back with read, which returns "<missing>" when a
 * file cannot be opened.
 */
#include "core/FuncLib.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cctype>

namespace {

// Below 1024 the size is shown in whole bytes; above that, with two decimals that are cut, not
// rounded. For example, 1048575 bytes is 1023.999… KB and shows as 1023.99 KB, not 1024.00 KB.
TEST(FuncLibTest, SizeTexts) {
    struct Case {
        qint64 size;
        const char* text;
    };
    const Case cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.00 KB"},
        {1536, "1.50 KB"},
        {1048575, "1023.99 KB"},
        {1048576, "1.00 MB"},
        {1073741823, "1023.99 MB"},
        {1073741824, "1.00 GB"},
        {5LL * 1073741824 + 268435456, "5.25 GB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FuncLib::GetSizeKMG(c.size), QString::fromLatin1(c.text)) << c.size;
}

// Digits past n are dropped, not rounded: 0.999 becomes 0.99. n = 0 still keeps the decimal point,
// so 7.25 becomes "7.", and missing digits are padded with zeros.
TEST(FuncLibTest, FloatToStr2TruncatesToExactlyNDigits) {
    struct Case {
        double x;
        qint32 n;
        const char* text;
    };
    const Case cases[] = {
        {1.05, 2, "1.05"}, {3.5, 2, "3.50"},   {0.999, 2, "0.99"},    {12.0, 3, "12.000"},
        {7.25, 0, "7."},   {-1.5, 2, "-1.50"}, {2.0625, 4, "2.0625"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FuncLib::FloatToStr2(c.x, c.n), QString::fromLatin1(c.text)) << c.x;
}

// Milliseconds are dropped and any unit whose count is zero is left out. For example, 90061999 =
// 86400000 + 3600000 + 60000 + 1000 + 999 gives one of each of the four units. The largest
// quint32, 4294967295, gives 49 days, 17 h, 2 min, 47 s.
TEST(FuncLibTest, DurationTexts) {
    struct Case {
        quint32 ms;
        const char16_t* text;
    };
    const Case cases[] = {
        {0, u""},
        {999, u""},
        {1000, u"1\u79D2"},
        {3600000, u"1\u5C0F\u65F6"},
        {90061999, u"1\u59291\u5C0F\u65F61\u52061\u79D2"},
        {86400000 + 120000, u"1\u59292\u5206"},
        {4294967295u, u"49\u592917\u5C0F\u65F62\u520647\u79D2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FuncLib::MSecondToTimeStr(c.ms), QString::fromUtf16(c.text)) << c.ms;
}

// The difference is taken modulo 2^32. Going from 4294967290 to 10 is 6 steps to wrap plus 10,
// which is 16.
TEST(FuncLibTest, TickDifferencesSurviveWrapping) {
    EXPECT_EQ(FuncLib::DiffTickCount(4294967295u, 0), 1u);
    EXPECT_EQ(FuncLib::DiffTickCount(5, 7), 2u);
    EXPECT_EQ(FuncLib::DiffTickCount(4294967290u, 10), 16u);
    const quint32 first = FuncLib::GetTickCountUSec();
    const quint32 second = FuncLib::GetTickCountUSec();
    // Two immediate readings must differ by less than 10,000,000 units.
    EXPECT_LT(FuncLib::DiffTickCount(first, second), 10000000u);
}

// One CRLF at the start is dropped, runs of CRLF collapse to one, and bare LF runs are kept.
TEST(FuncLibTest, TrimMultiCRLF) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"\r\na\r\n\r\n\r\nb", "a\r\nb"},
        {"\r\n\r\na", "\r\na"},  // only one pair is dropped at the start
        {"a\r\nb", "a\r\nb"},
        {"a\n\nb", "a\n\nb"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FuncLib::TrimMultiCRLF(QString::fromLatin1(c.in)), QString::fromLatin1(c.out));
}

// An empty piece ends the split: "a,,b" yields only "a", and a leading separator yields nothing. A
// trailing separator simply ends the text.
TEST(FuncLibTest, SplitStrArrStopsAtTheFirstEmptyPiece) {
    struct Case {
        const char* separator;
        const char* text;
        QStringList pieces;
    };
    const Case cases[] = {
        {",", "a,b,c", {"a", "b", "c"}},
        {",", "a,,b", {"a"}},
        {",", ",a", {}},
        {",", "", {}},
        {",", "a,b,", {"a", "b"}},
        {"::", "x::yy::z", {"x", "yy", "z"}},
    };
    for (const Case& c : cases) {
        // The list is prefilled so that each case proves it is replaced, not appended to.
        QStringList array{"stale"};
        const qint32 count = FuncLib::SplitStrArr(QString::fromLatin1(c.separator),
                                                  QString::fromLatin1(c.text), array);
        EXPECT_EQ(array, c.pieces) << c.text;
        EXPECT_EQ(count, c.pieces.size()) << c.text;
    }
}

// The piece is the text after the first start and up to the next end, and rest is what follows
// that end. An empty start means the beginning and an empty end means the end. Without start the
// piece is empty and rest is the whole string; with start but no end, both are empty. Matching is
// case-sensitive, so "a" does not find "A".
TEST(FuncLibTest, SubStrings) {
    struct Case {
        const char* str;
        const char* start;
        const char* end;
        const char* piece;
        const char* rest;
    };
    const Case cases[] = {
        {"key=<v1>tail", "<", ">", "v1", "tail"},
        {"<a><b>", "<", ">", "a", "<b>"},
        {"abc", "", "b", "a", "c"},
        {"abc", "a", "", "bc", ""},
        {"abc", "x", ">", "", "abc"},
        {"a<b", "<", ">", "", ""},
        {"Ab", "a", "", "", "Ab"},
    };
    for (const Case& c : cases) {
        const QString str = QString::fromLatin1(c.str);
        QString rest = QStringLiteral("stale");
        EXPECT_EQ(FuncLib::GetSubStrEx(str, QString::fromLatin1(c.start),
                                       QString::fromLatin1(c.end), rest),
                  QString::fromLatin1(c.piece))
            << c.str;
        EXPECT_EQ(rest, QString::fromLatin1(c.rest)) << c.str;
        EXPECT_EQ(FuncLib::GetSubStr(str, QString::fromLatin1(c.start), QString::fromLatin1(c.end)),
                  QString::fromLatin1(c.piece));
    }
}

TEST(FuncLibTest, StrDecReadsPairsUntilTheFirstNonHexPair) {
    // Empty input, or a first pair that is not hex, decodes to empty text.
    EXPECT_EQ(FuncLib::StrDec(QString()), QString());
    EXPECT_EQ(FuncLib::StrDec(QStringLiteral("zz12")), QString());
    const QString plain = QStringLiteral(u"secret-\u00e9-0123456789");
    const QString scrambled = FuncLib::StrEnc(plain);
    // Every character becomes exactly two digits.
    EXPECT_EQ(scrambled.size(), 2 * plain.size());
    EXPECT_NE(scrambled.left(2), QString::number(plain.at(0).unicode(), 16).toUpper());
    EXPECT_EQ(FuncLib::StrDec(scrambled), plain);
    // Decoding accepts lower-case hex digits as well.
    EXPECT_EQ(FuncLib::StrDec(scrambled.toLower()), plain);
    // A dangling digit is ignored; a broken pair ends the text.
    EXPECT_EQ(FuncLib::StrDec(scrambled + u'A'), plain);
    // Replacing the fourth pair (offset 6) with a non-hex pair keeps the first three decoded
    // characters and drops the rest.
    EXPECT_EQ(FuncLib::StrDec(scrambled.left(6) + QStringLiteral("G1") + scrambled.mid(8)),
              plain.left(3));
}

TEST(FuncLibTest, Escapers) {
    // Only the five markup characters are replaced; the Chinese character passes unchanged.
    EXPECT_EQ(FuncLib::XmlEntitiesEnc(QStringLiteral("a<b")), QStringLiteral("a&lt;b"));
    EXPECT_EQ(FuncLib::XmlEntitiesEnc(QStringLiteral(u"\"&'<>\u4E2D")),
              QStringLiteral(u"&quot;&amp;&apos;&lt;&gt;\u4E2D"));
    // Control characters, both quotes and the backslash get a backslash escape, while '/' and the
    // letter x stay as they are.
    EXPECT_EQ(FuncLib::JavaScriptEscape(QStringLiteral("\b\t\n\f\r\"'\\x/")),
              QStringLiteral("\\b\\t\\n\\f\\r\\\"\\'\\\\x/"));
}

TEST(FuncLibTest, StrIsIn) {
    // Empty needles never match, and an empty list matches nothing. A single non-empty needle that
    // is found is enough; the search is case-sensitive.
    EXPECT_FALSE(FuncLib::StrIsIn({"", ""}, QStringLiteral("anything")));
    EXPECT_FALSE(FuncLib::StrIsIn({}, QStringLiteral("anything")));
    EXPECT_TRUE(FuncLib::StrIsIn({"", "thin"}, QStringLiteral("anything")));
    EXPECT_FALSE(FuncLib::StrIsIn({"Thin"}, QStringLiteral("anything")));
}

TEST(FuncLibTest, RandStrHasLettersAtBothEnds) {
    const QByteArray alphabet("abcdefghijklmnopurstuvwxyz1234567890");
    // 200 draws of length 8: both ends must be lower-case letters, and the six middle characters
    // must come from the alphabet above.
    for (int i = 0; i < 200; ++i) {
        const QByteArray text = FuncLib::RandStr(8, 8);
        ASSERT_EQ(text.size(), 8);
        // The ends are letters of a to z (a digit drawn there is replaced by any letter).
        EXPECT_TRUE(std::islower(uchar(text.front())) && std::islower(uchar(text.back())))
            << text.constData();
        for (const char c : text.mid(1, 6))
            EXPECT_TRUE(alphabet.contains(c)) << text.constData();
    }
    for (int i = 0; i < 50; ++i) {
        // The random length stays within the inclusive range from 3 to 10.
        const qsizetype length = FuncLib::RandStr(3, 10).size();
        EXPECT_GE(length, 3);
        EXPECT_LE(length, 10);
    }
    EXPECT_EQ(FuncLib::RandStr(5, 2).size(), 5);  // a maximum below the minimum counts as it
}

TEST(FuncLibTest, RandGBStringGivesHanziOfTheAskedLength) {
    QSet<QChar> seen;
    for (int i = 0; i < 20; ++i) {
        // Each character is in the range 0x4E00–0x9FFF, and the length stays within 2 to 6.
        const QString text = FuncLib::RandGBString(2, 6);
        ASSERT_GE(text.size(), 2);
        ASSERT_LE(text.size(), 6);
        for (const QChar ch : text) {
            seen.insert(ch);
            EXPECT_TRUE(ch.unicode() >= 0x4E00 && ch.unicode() <= 0x9FFF)
                << std::hex << int(ch.unicode());
        }
    }
    // The process-wide counter moves on with every character.
    EXPECT_GT(seen.size(), 20);
    // A maximum of 0, below the minimum, gives exactly the minimum length.
    EXPECT_EQ(FuncLib::RandGBString(3, 0).size(), 3);
}

class FuncLibFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Creates missing parent folders and returns the full path. It uses EXPECT because gtest's
    // ASSERT needs a void function.
    QString make(const QString& relative, const QByteArray& content = "data") {
        const QString path = dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    static QByteArray read(const QString& path) {
        QFile file(path);
        // The sentinel tells a file that could not be opened apart from an empty one.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir dir;
};

TEST_F(FuncLibFileTest, FileSizeAndModulePath) {
    EXPECT_EQ(FuncLib::GetFileSize(make("f", QByteArray(1234, 'x'))), 1234);
    // A missing file reports size 0.
    EXPECT_EQ(FuncLib::GetFileSize(dir.filePath("none")), 0);
    // The module path is the application folder with a trailing '/'.
    EXPECT_EQ(FuncLib::GetModulePath(), QCoreApplication::applicationDirPath() + u'/');
}

TEST_F(FuncLibFileTest, CopiesFilesAndTrees) {
    const QString file = make("src/a.txt", "A");
    make("src/sub/b.txt", "B");
    // The link points back at src. Following it while copying would recurse forever; the check at
    // tree/sub/up requires it to be copied as a link.
    QFile::link(dir.filePath("src"), dir.filePath("src/sub/up"));  // a loop if followed

    // A file onto a new name, then over an existing file, then into a folder.
    EXPECT_TRUE(FuncLib::CopyFileAndDir(file, dir.filePath("copy/a2.txt")));
    EXPECT_EQ(read(dir.filePath("copy/a2.txt")), "A");
    make("other.txt", "old");
    EXPECT_TRUE(FuncLib::CopyFileAndDir(file, dir.filePath("other.txt")));
    EXPECT_EQ(read(dir.filePath("other.txt")), "A");
    // When the target is an existing folder, the file lands inside it under its own name.
    EXPECT_TRUE(FuncLib::CopyFileAndDir(file, dir.filePath("copy")));
    EXPECT_EQ(read(dir.filePath("copy/a.txt")), "A");

    // A tree onto a new name, and into an existing folder under its own name.
    EXPECT_TRUE(FuncLib::CopyFileAndDir(dir.filePath("src"), dir.filePath("tree")));
    EXPECT_EQ(read(dir.filePath("tree/sub/b.txt")), "B");
    EXPECT_TRUE(QFileInfo(dir.filePath("tree/sub/up")).isSymLink());
    // Copying a tree onto an existing folder creates copy/src, not a merge into copy.
    EXPECT_TRUE(FuncLib::CopyFileAndDir(dir.filePath("src"), dir.filePath("copy")));
    EXPECT_EQ(read(dir.filePath("copy/src/a.txt")), "A");

    // A missing source makes the copy fail.
    EXPECT_FALSE(FuncLib::CopyFileAndDir(dir.filePath("missing"), dir.filePath("x")));
}

TEST_F(FuncLibFileTest, RefusesToCopyIntoItself) {
    const QString file = make("src/a.txt", "A");
    // Copying into its own subfolder, onto itself, or a file onto itself must fail. The checks
    // that follow show nothing was created and the file kept its content.
    EXPECT_FALSE(FuncLib::CopyFileAndDir(dir.filePath("src"), dir.filePath("src/inner")));
    EXPECT_FALSE(FuncLib::CopyFileAndDir(dir.filePath("src"), dir.filePath("src")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("src/inner")));
    EXPECT_FALSE(FuncLib::CopyFileAndDir(file, file));
    EXPECT_EQ(read(file), "A");
}

TEST_F(FuncLibFileTest, DeletesFilesTreesAndLinks) {
    const QString keep = make("keep/k.txt", "K");
    make("tree/a/b/c.txt");
    QFile::link(dir.filePath("keep"), dir.filePath("tree/a/link"));
    QFile::link(keep, dir.filePath("filelink"));

    // Deleting a link removes only the link; its target keeps its content.
    EXPECT_TRUE(FuncLib::DelFileAndDir(dir.filePath("filelink")));
    EXPECT_EQ(read(keep), "K");
    // The tree contains a link to keep. Deleting the tree must not follow it, so keep survives.
    EXPECT_TRUE(FuncLib::DelFileAndDir(dir.filePath("tree")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("tree")));
    EXPECT_EQ(read(keep), "K");
    EXPECT_TRUE(FuncLib::DelFileAndDir(keep));
    EXPECT_FALSE(QFileInfo::exists(keep));

    EXPECT_FALSE(FuncLib::DelFileAndDir(dir.filePath("missing")));
    // Both a missing path and an empty path return false, and the empty path leaves the temporary
    // folder in place.
    EXPECT_FALSE(FuncLib::DelFileAndDir(QString()));
    EXPECT_TRUE(QFileInfo::exists(dir.path()));
}

}  // namespace
