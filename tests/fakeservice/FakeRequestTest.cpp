/*
 * Tests FakeRequest's body readers with GoogleTest: urlencoded decoding, repeated names, path and
 * query splitting, multipart parsing, and the field() lookup that follows Content-Type. The
 * table-driven cases run through parameterized suites, and each case's name becomes its test name.
 * Every request is built by withBody(), and the multipart tests share one boundary and one body
 * builder.
 */
#include "tests/fakeservice/FakeRequest.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

FakeRequest withBody(const QByteArray& contentType, const QByteArray& body) {
    FakeRequest request;
    request.method = "POST";
    request.target = request.path = "/vd/x";
    // An empty content type adds no header at all. The *_without_type cases need this to reach
    // field()'s sniffing fallback.
    if (!contentType.isEmpty())
        request.headers.append({"Content-Type", contentType});
    request.body = body;
    return request;
}

using Pairs = QList<QPair<QString, QString>>;

struct FormCase {
    const char* name;
    QByteArray body;
    Pairs pairs;
};

class FakeRequestForm : public ::testing::TestWithParam<FormCase> {};

// The expected pairs are compared as a whole list, so order, duplicates and empty names all count.
TEST_P(FakeRequestForm, DecodesPercentEscapesAndKeepsPlus) {
    const FormCase& c = GetParam();
    EXPECT_EQ(withBody("application/x-www-form-urlencoded", c.body).formPairs(), c.pairs);
}

// The cases cover escaped separators (%26, %3D, %2B, %25 and a lowercase %2b), escapes broken by a
// bad digit or by the end of the body, items without '=' or without a value, empty items, a second
// '=', raw UTF-8 bytes and an empty body.
INSTANTIATE_TEST_SUITE_P(
    Bodies, FakeRequestForm,
    ::testing::Values(
        FormCase{"plain", "token=abc&offset=0", {{"token", "abc"}, {"offset", "0"}}},
        FormCase{"utf8_name_and_value",
                 "%E5%90%8D=%E5%BC%A0%E4%BC%9F%20%E5%85%88%E7%94%9F",
                 {{u"名"_qs, u"张伟 先生"_qs}}},
        FormCase{"plus_stays_plus", "q=a+b", {{"q", "a+b"}}},
        FormCase{"escaped_separators", "v=%26%3D%2B%25&w=%2b", {{"v", "&=+%"}, {"w", "+"}}},
        FormCase{"broken_escapes_kept", "v=%zz%4&w=100%", {{"v", "%zz%4"}, {"w", "100%"}}},
        FormCase{"name_without_value", "flag&=x&e=", {{"flag", ""}, {"", "x"}, {"e", ""}}},
        FormCase{"empty_items_skipped", "&a=1&&b=2&", {{"a", "1"}, {"b", "2"}}},
        FormCase{"second_equals_in_value", "k=a=b", {{"k", "a=b"}}},
        FormCase{"raw_utf8_passes", "k=上海", {{"k", u"上海"_qs}}}, FormCase{"empty", "", {}}),
    [](const ::testing::TestParamInfo<FormCase>& info) { return info.param.name; });

TEST(FakeRequest, FormValuesKeepTheFirstOfRepeatedNames) {
    const FakeRequest request = withBody({}, "a=1&b=2&a=3");
    EXPECT_EQ(request.formPairs().size(), 3);
    const QMap<QString, QString> values = request.formValues();
    EXPECT_EQ(values.size(), 2);
    EXPECT_EQ(values.value("a"), "1");
    EXPECT_EQ(values.value("b"), "2");
}

TEST(FakeRequest, SplitsPathAndQuery) {
    FakeRequest request;
    // path is set by hand because query() reads only target.
    request.target = "/vd/file?name=a%20b&x";
    request.path = "/vd/file";
    EXPECT_EQ(request.query(), "name=a%20b&x");
    request.target = "/vd/file";
    EXPECT_TRUE(request.query().isEmpty());
}

const QByteArray kBoundary = "----tovanBoundary7MA4";

QByteArray multipartBody(const QByteArray& fileBytes) {
    // Builds two plain fields and one file part. Each part is opened by --boundary and CRLF, and
    // the body ends with the closing --boundary--.
    return "--" + kBoundary +
           "\r\nContent-Disposition: form-data; name=\"token\"\r\n\r\ntok-1\r\n"
           "--" +
           kBoundary +
           "\r\nContent-Disposition: form-data; name=\"userid\"\r\n\r\n10001\r\n"
           "--" +
           kBoundary +
           "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"10001-ID-1.jpg\"\r\n"
           "Content-Type: application/octet-stream\r\n\r\n" +
           fileBytes + "\r\n--" + kBoundary + "--\r\n";
}

TEST(FakeRequest, ParsesMultipartFieldsAndFilesByteForByte) {
    // File bytes that look like a line break, a delimiter start and a NUL.
    const QByteArray fileBytes = QByteArray("\xff\xd8\r\n--\0--", 9) + "----tovan" + "\r\n";
    const FakeRequest request =
        withBody("multipart/form-data; boundary=\"" + kBoundary + "\"", multipartBody(fileBytes));

    const QList<FakeFormPart> parts = request.multipartParts();
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[0].name, "token");
    EXPECT_EQ(parts[0].data, "tok-1");
    EXPECT_TRUE(parts[0].fileName.isEmpty());
    EXPECT_EQ(parts[1].name, "userid");
    EXPECT_EQ(parts[1].data, "10001");
    EXPECT_EQ(parts[2].name, "file");
    EXPECT_EQ(parts[2].fileName, "10001-ID-1.jpg");
    EXPECT_EQ(parts[2].contentType, "application/octet-stream");
    EXPECT_EQ(parts[2].data, fileBytes);
}

TEST(FakeRequest, RejectsMalformedMultipart) {
    const QByteArray type = "multipart/form-data; boundary=" + kBoundary;
    QByteArray unterminated = multipartBody("x");
    // Removing the closing delimiter leaves the last part with no delimiter after it. The whole
    // parse then returns nothing rather than the two complete parts.
    unterminated.chop(QByteArray("\r\n--" + kBoundary + "--\r\n").size());
    EXPECT_TRUE(withBody(type, unterminated).multipartParts().isEmpty());
    // A type without a boundary parameter, and a type that is not multipart, both reject even a
    // well-formed body.
    EXPECT_TRUE(withBody("multipart/form-data", multipartBody("x")).multipartParts().isEmpty());
    EXPECT_TRUE(withBody("text/plain", multipartBody("x")).multipartParts().isEmpty());
}

struct FieldCase {
    const char* name;
    QByteArray contentType;
    QByteArray body;
    QString token;  // null: absent
};

class FakeRequestField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FakeRequestField, ReadsTheFieldTheWayTheBodyIsEncoded) {
    const FieldCase& c = GetParam();
    const QString token = withBody(c.contentType, c.body).field("token");
    // QString equality treats null and empty as equal. Nullness is therefore checked separately,
    // to tell an absent field from an empty one.
    EXPECT_EQ(token.isNull(), c.token.isNull()) << token.toStdString();
    EXPECT_EQ(token, c.token);
}

// The cases cover a %2B in a form value and bodies with no type, sniffed as a form or, despite a
// leading blank before '{', as JSON. They also cover a JSON number read as text, a JSON body that
// is not an object, and a multipart field.
INSTANTIATE_TEST_SUITE_P(
    Bodies, FakeRequestField,
    ::testing::Values(
        FieldCase{"form", "application/x-www-form-urlencoded", "a=1&token=t%2B1", "t+1"},
        FieldCase{"form_without_type", "", "token=t1", "t1"},
        FieldCase{"form_absent", "application/x-www-form-urlencoded", "a=1", QString()},
        FieldCase{"json", "application/json;charset=UTF-8", R"({"token":"t1","x":1})", "t1"},
        FieldCase{"json_without_type", "", R"( {"token":"t1"})", "t1"},
        FieldCase{"json_number", "application/json", R"({"token":12345})", "12345"},
        FieldCase{"json_absent", "application/json", R"({"tok":"t1"})", QString()},
        FieldCase{"json_not_an_object", "application/json", R"(["token"])", QString()},
        FieldCase{"multipart", "multipart/form-data; boundary=" + kBoundary, multipartBody("x"),
                  "tok-1"}),
    [](const ::testing::TestParamInfo<FieldCase>& info) { return info.param.name; });

}  // namespace
