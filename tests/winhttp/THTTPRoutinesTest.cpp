// The transport's class-level text routines: address splitting, code pages, percent-encoding,
// marker search and HTTP dates.
#include "winhttp/THTTP.h"

#include <gtest/gtest.h>

namespace {

// Bytes of a literal as written, used for the UTF-8 side of each case.
QByteArray utf8(const char* text) {
    return QByteArray(text);
}

// A host name of `length` characters made of short labels, as DNS names are.
QString hostOfLength(int length) {
    // A dot goes at each index i where i % 41 == 40, giving labels of 40 letters; 255 characters
    // hold 6 dots, at 40, 81, 122, 163, 204 and 245.
    QString host;
    while (host.size() < length)
        host += host.size() % 41 == 40 ? QLatin1Char('.') : QLatin1Char('h');
    return host;
}

TEST(THTTPRoutines, CrackUrlSplitsHostPathAndPort) {
    // Rows set the bounds: a host of 255 characters passes and 256 fails, and a path of 2047
    // characters including its slash passes while 2048 fails; the default ports are 443 and 80,
    // and a port above 65535 or a scheme other than http or https fails.
    struct Case {
        QString url;
        bool ok;
        QString host;
        QString path;
        quint16 port;
    } cases[] = {
        {"https://vd.example.com/vd/user/login", true, "vd.example.com", "/vd/user/login", 443},
        {"https://vd.example.com:8443/vd/x", true, "vd.example.com", "/vd/x", 8443},
        {"http://vd.example.com/a", true, "vd.example.com", "/a", 80},
        {"https://127.0.0.1:9000/vd/x?token=a&b=1", true, "127.0.0.1", "/vd/x?token=a&b=1", 9000},
        {"https://" + hostOfLength(255) + "/x", true, hostOfLength(255), "/x", 443},
        {"https://" + hostOfLength(256) + "/x", false, {}, {}, 0},
        {"https://" + hostOfLength(300) + "/x", false, {}, {}, 0},
        {"https://h/" + QString(2046, 'p'), true, "h", "/" + QString(2046, 'p'), 443},
        {"https://h/" + QString(2047, 'p'), false, {}, {}, 0},
        {"https://h/ad/广告 1.gif?n=a b", true, "h", "/ad/%E5%B9%BF%E5%91%8A%201.gif?n=a%20b", 443},
        {"https://h:99999/x", false, {}, {}, 0},
        {"ftp://h/x", false, {}, {}, 0},
        {"file:///etc/hostname", false, {}, {}, 0},
        {"not an address", false, {}, {}, 0},
        {"", false, {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.left(40).toStdString());
        // host starts as a marker so a failing call can be seen to leave it unchanged.
        QString host = "unchanged";
        QString path;
        quint16 port = 0;
        EXPECT_EQ(THTTP::CrackUrl(c.url, host, path, port), c.ok);
        if (c.ok) {
            EXPECT_EQ(host, c.host);
            EXPECT_EQ(path, c.path);
            EXPECT_EQ(port, c.port);
        } else {
            EXPECT_EQ(host, "unchanged");
        }
    }
}

// Each row is checked both ways, encoding into the page and decoding back to the same UTF-8 bytes;
// cpNone and cpAuto pass the bytes through unchanged.
TEST(THTTPRoutines, CodePageRoutesKeepTextInUtf8) {
    const QByteArray zhangSan = utf8("张三");
    const QByteArray gbk("\xd5\xc5\xc8\xfd");
    const QByteArray guo = utf8("國");
    const QByteArray big5("\xb0\xea");
    struct Case {
        const char* name;
        QByteArray text;  // the client's 8-bit text
        TCodePage codePage;
        QByteArray wire;  // what the body holds in that code page
    } cases[] = {
        {"none", zhangSan, cpNone, zhangSan},
        {"auto", zhangSan, cpAuto, zhangSan},
        {"utf-8", zhangSan, cpUTF8, zhangSan},
        {"utf-8 beyond code page 936", utf8("😀₩"), cpUTF8, utf8("😀₩")},
        {"gbk", zhangSan, cpGBK, gbk},
        {"big5", guo, cpBig5, big5},
        {"ascii through gbk", "abc 123", cpGBK, "abc 123"},
        {"empty", QByteArray(), cpGBK, QByteArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(THTTP::CodePageEnc(c.text, c.codePage), c.wire);
        EXPECT_EQ(THTTP::CodePageDec(c.wire, c.codePage), c.text);
    }
    // A character the page lacks becomes its default character.
    EXPECT_EQ(THTTP::CodePageEnc(utf8("a张"), cpBig5), "a?");
    // An invalid byte in UTF-8 input is replaced rather than dropped, and the bytes around it are
    // kept.
    EXPECT_EQ(THTTP::CodePageDec(QByteArray("a\xff"
                                            "b"),
                                 cpUTF8),
              utf8("a\xef\xbf\xbd"
                   "b"));
}

// Given cpAuto, ContentDecode looks for a charset name and records the page it chose; matching
// ignores case, so GB2312 in capitals gives cpGBK, while a name inside a non-meta element or an
// unknown name leaves cpNone and the body unchanged.
TEST(THTTPRoutines, ContentDecodeFindsTheCharsetOfAPage) {
    const QByteArray gbkPage =
        "<html><head><META http-equiv=\"Content-Type\" "
        "content=\"text/html; CHARSET=GB2312\"></head>\xd5\xc5</html>";
    struct Case {
        const char* name;
        QByteArray body;
        TCodePage found;
        QByteArray decoded;
    } cases[] = {
        {"meta gb2312", gbkPage, cpGBK,
         "<html><head><META http-equiv=\"Content-Type\" content=\"text/html; "
         "CHARSET=GB2312\"></head>" +
             utf8("张") + "</html>"},
        {"meta charset quoted big5", "<meta charset='big5'>\xb0\xea", cpBig5,
         "<meta charset='big5'>" + utf8("國")},
        {"no bracket before it", "charset=utf-8 " + utf8("张"), cpUTF8,
         "charset=utf-8 " + utf8("张")},
        {"inside another element", "<div>charset=gbk</div>\xd5\xc5", cpNone,
         "<div>charset=gbk</div>\xd5\xc5"},
        {"unknown charset", "<meta charset=latin1>x", cpNone, "<meta charset=latin1>x"},
        {"none named", "{\"a\":1}", cpNone, "{\"a\":1}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh THTTP per row, since CodePage reports what the last ContentDecode found.
        THTTP http;
        EXPECT_EQ(http.ContentDecode(c.body, cpAuto), c.decoded);
        EXPECT_EQ(http.CodePage(), c.found);
    }
}

TEST(THTTPRoutines, PercentEncodingRoundTrips) {
    struct EncCase {
        QByteArray text;
        TCodePage codePage;
        QByteArray encoded;
    } encCases[] = {
        {"a b-c", cpNone, "a%20b%2Dc"},
        {"Az09", cpNone, "Az09"},
        {"x=1&y.z~_", cpNone, "x%3D1%26y%2Ez%7E%5F"},
        {utf8("张"), cpUTF8, "%E5%BC%A0"},
        {utf8("张"), cpGBK, "%D5%C5"},
        {QByteArray(), cpUTF8, QByteArray()},
    };
    for (const EncCase& c : encCases) {
        SCOPED_TRACE(c.encoded.toStdString());
        EXPECT_EQ(THTTP::URLEnc(c.text, c.codePage), c.encoded);
        EXPECT_EQ(THTTP::URLDec(c.encoded, c.codePage), c.text);
    }
    // Decoding turns + into a space and accepts lower-case hex; it drops a bad or cut-off escape
    // whole, and an escaped zero byte too.
    struct DecCase {
        QByteArray encoded;
        QByteArray text;
    } decCases[] = {
        {"a+b", "a b"}, {"%41", "A"},  {"x%zzy", "xy"},           {"x%00y", "xy"},
        {"%4", ""},     {"ab%", "ab"}, {"%e5%bc%a0", utf8("张")},
    };
    for (const DecCase& c : decCases) {
        SCOPED_TRACE(c.encoded.toStdString());
        EXPECT_EQ(THTTP::URLDec(c.encoded, cpUTF8), c.text);
    }
}

TEST(THTTPRoutines, MarkerSearch) {
    // An empty start begins at the string's start, and an empty end runs to its end with nothing
    // left; a missing start returns nothing and leaves the whole string as rest, a missing end
    // after it leaves nothing, and matching is case-sensitive.
    struct Case {
        QString str, start, end;
        QString found, rest;
    } cases[] = {
        {"a[b]c[d]", "[", "]", "b", "c[d]"},
        {"a[b]c", "", "[", "a", "b]c"},
        {"a[b]c", "[", "", "b]c", ""},
        {"a[b]c", "{", "]", "", "a[b]c"},
        {"a[b", "[", "]", "", ""},
        {"A[b]", "a[", "]", "", "A[b]"},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.str + " " + c.start + " " + c.end).toStdString());
        QString rest = "unset";
        EXPECT_EQ(THTTP::GetSubStrEx(c.str, c.start, c.end, rest), c.found);
        EXPECT_EQ(rest, c.rest);
        // GetSubStr must find the same text as GetSubStrEx, only without reporting the rest.
        EXPECT_EQ(THTTP::GetSubStr(c.str, c.start, c.end), c.found);
    }
}

TEST(THTTPRoutines, HttpDatesReadAsBeijingTime) {
    // Beijing time is UTC+8, so 08:49:37 GMT must read as 16:49:37 on the same day.
    const QDateTime expected(QDate(1994, 11, 6), QTime(16, 49, 37), Qt::OffsetFromUTC, 8 * 3600);
    // The three usual HTTP date forms are accepted, and so are a missing GMT and all lower case.
    for (const char* text : {"Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT",
                             "Sun Nov  6 08:49:37 1994", "Sun, 06 Nov 1994 08:49:37 ",
                             "sun, 06 nov 1994 08:49:37 gmt"}) {
        SCOPED_TRACE(text);
        const QDateTime moment = THTTP::InternetTimeToBjTime(QString::fromLatin1(text));
        ASSERT_TRUE(moment.isValid());
        EXPECT_EQ(moment, expected);
        EXPECT_EQ(moment.date(), QDate(1994, 11, 6));
        EXPECT_EQ(moment.time(), QTime(16, 49, 37));
    }
    // A day or hour out of range, a missing time, or a short form without weekday and seconds
    // gives an invalid result.
    for (const char* text :
         {"", "hello", "Sun, 32 Nov 1994 08:49:37 GMT", "Sun, 06 Nov 1994 25:49:37 GMT",
          "Sun, 06 Nov 1994", "06 Nov 1994 8:49"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(THTTP::InternetTimeToBjTime(QString::fromLatin1(text)).isValid());
    }
    // What the client writes, it reads back.
    const QString now = THTTP::GetInternetTimeFromLocal();
    EXPECT_TRUE(now.endsWith(" GMT"));
    const QDateTime read = THTTP::InternetTimeToBjTime(now);
    ASSERT_TRUE(read.isValid());
    // The round trip must land within 5 seconds of now, allowing for the time the calls take.
    EXPECT_LE(qAbs(read.secsTo(QDateTime::currentDateTimeUtc())), 5);
}

TEST(THTTPRoutines, SetTimeoutsRefusesNegativeValues) {
    THTTP http;
    // 0 and -1 are accepted for every timeout, while -2 is refused.
    EXPECT_TRUE(http.SetTimeouts(0, 15000, 15000, 15000));
    EXPECT_TRUE(http.SetTimeouts(-1, -1, -1, -1));
    EXPECT_FALSE(http.SetTimeouts(0, -2, 0, 0));
}

}  // namespace
