// The multipart body builder, byte for byte.
#include "winhttp/TMultipartData.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The builder's boundary is fixed, so every expected body below is built from this exact value.
const QByteArray B = "---------------------------7da30d3390726";
const QByteArray kClosing = "--" + B + "--\r\n";

// Expected bytes of one text part: the delimiter, Content-Disposition with the name, a blank line,
// the value and a CRLF. For example, field("a", "1") gives "--" + B + "\r\nContent-Disposition:
// form-data; name=\"a\"\r\n\r\n1\r\n".
QByteArray field(const QByteArray& name, const QByteArray& value) {
    return "--" + B + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value +
           "\r\n";
}

// Each case starts from a fresh UTF-8 builder and compares the whole body, closing delimiter
// included; SCOPED_TRACE names the case that failed.
TEST(TMultipartData, BodiesByteForByte) {
    struct Case {
        const char* name;
        std::function<void(TMultipartData&)> build;
        QByteArray expected;
    } cases[] = {
        {"one text field", [](TMultipartData& d) { d.Add("token", QStringLiteral("abc")); },
         field("token", "abc") + kClosing},
        {"chinese value", [](TMultipartData& d) { d.Add("name", QStringLiteral("张三")); },
         field("name", "\xe5\xbc\xa0\xe4\xb8\x89") + kClosing},
        {"negative integer", [](TMultipartData& d) { d.Add("userid", -5); },
         field("userid", "-5") + kClosing},
        {"empty file part",
         [](TMultipartData& d) {
             // Empty content still gets its headers, the blank line and the CRLF that follows the
             // content.
             d.Add("file", "a.jpg", "application/octet-stream", QByteArray());
         },
         "--" + B +
             "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.jpg\"\r\n"
             "Content-Type: application/octet-stream\r\n\r\n\r\n" +
             kClosing},
        {"parts in the order added",
         [](TMultipartData& d) {
             // Add returns the builder, so calls chain. The file content starts with a NUL byte,
             // so it must be copied by its length, not cut at the zero.
             d.Add("token", QStringLiteral("t"))
                 .Add("userid", 812)
                 .Add("file", "x.png", "image/png", QByteArray("\0\1", 2));
         },
         field("token", "t") + field("userid", "812") + "--" + B +
             "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"x.png\"\r\n"
             "Content-Type: image/png\r\n\r\n" +
             QByteArray("\0\1", 2) + "\r\n" + kClosing},
        {"quotes and line breaks cannot end a header",
         [](TMultipartData& d) {
             // The filename's quote and CR LF come out as %22 and %0D%0A, and the content type
             // simply loses its CR LF. Neither can close the quoted value or start a new header
             // line.
             d.Add("file", "a\".jpg\r\nX-Evil: 1", "image/jpeg\r\nX-Evil: 2", QByteArray("z"));
         },
         "--" + B +
             "\r\nContent-Disposition: form-data; name=\"file\"; "
             "filename=\"a%22.jpg%0D%0AX-Evil: 1\"\r\nContent-Type: image/jpegX-Evil: 2\r\n\r\n"
             "z\r\n" +
             kClosing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMultipartData data(cpUTF8);
        c.build(data);
        EXPECT_EQ(data.Data(), c.expected);
    }
}

// The first Data() closes the body. Later calls return the same bytes with a single closing
// delimiter, and Adds of every overload change nothing after that.
TEST(TMultipartData, ClosesOnceAndRefusesLaterParts) {
    TMultipartData data(cpUTF8);
    data.Add("token", QStringLiteral("abc"));
    const QByteArray first = data.Data();
    EXPECT_TRUE(data.isClosed());
    EXPECT_EQ(data.Data(), first);
    EXPECT_EQ(first.count(kClosing), 1);

    data.Add("late", QStringLiteral("x")).Add("n", 1).Add("f", "f", "t", "b");
    EXPECT_EQ(data.Data(), first);
}

// Data() on a builder with no parts returns nothing and leaves it open, so the first part can
// still be added.
TEST(TMultipartData, EmptyBodyStaysEmptyAndOpen) {
    TMultipartData data(cpUTF8);
    EXPECT_TRUE(data.Data().isEmpty());
    EXPECT_FALSE(data.isClosed());
    data.Add("token", QStringLiteral("abc"));
    EXPECT_EQ(data.Data(), field("token", "abc") + kClosing);
}

// Text is converted into the body's code page. Append of an empty QString adds nothing, while raw
// bytes go in unchanged before the closing delimiter.
TEST(TMultipartData, TextsAreEncodedIntoTheBodyCodePage) {
    TMultipartData data(cpGBK);
    data.Add("name", QStringLiteral("张三"));
    data.Append(QString());
    data.Append("\xff", 1);
    EXPECT_EQ(data.Data(), field("name", "\xd5\xc5\xc8\xfd") + "\xff" + kClosing);
}

}  // namespace
