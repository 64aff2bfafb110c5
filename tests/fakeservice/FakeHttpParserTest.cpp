/*
 * Unit tests for FakeHttpParser. parse() feeds the input either all at once or one byte per
 * append(), and drains every finished request after each append. The parameterized cases check
 * method, target, path, body and error status in both feeding modes, so a request split at any
 * byte must parse the same as one delivered whole. The caps are small, 256 header bytes and 64
 * body bytes, so the oversize cases stay short. Two further tests check that headers keep their
 * order and spelling, and when 100 Continue is asked for.
 */
#include "tests/fakeservice/FakeHttpParser.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

constexpr qint64 kMaxHeader = 256;
constexpr qint64 kMaxBody = 64;

struct Parsed {
    QList<FakeRequest> requests;
    int errorStatus = 0;  // 0: no error, the input ended waiting for more or cleanly
};

// Feeds input whole, or one byte at a time, taking out every request on the way.
Parsed parse(const QByteArray& input, bool byteByByte) {
    FakeHttpParser parser(kMaxHeader, kMaxBody);
    Parsed parsed;
    // Takes requests until the parser returns NeedMore or Error and records the error status.
    // Requests taken before an error stay in the list.
    auto drain = [&] {
        while (true) {
            FakeRequest request;
            const auto result = parser.next(&request);
            if (result == FakeHttpParser::Result::Request) {
                parsed.requests.append(request);
                continue;
            }
            if (result == FakeHttpParser::Result::Error)
                parsed.errorStatus = parser.errorStatus();
            return result;
        }
    };
    if (byteByByte) {
        for (char c : input) {
            parser.append(QByteArray(1, c));
            // Feeding stops at the first error, since the parser drops later bytes anyway.
            if (drain() == FakeHttpParser::Result::Error)
                break;
        }
    } else {
        parser.append(input);
        drain();
    }
    return parsed;
}

struct ExpectedRequest {
    QByteArray method;
    QByteArray target;
    QByteArray path;
    QByteArray body;
};

struct ParserCase {
    const char* name;
    QByteArray input;
    QList<ExpectedRequest> requests;
    int errorStatus;
};

class FakeHttpParserCases : public ::testing::TestWithParam<ParserCase> {};

TEST_P(FakeHttpParserCases, SplitsRequestsAndRejectsBadOnes) {
    const ParserCase& c = GetParam();
    // Every case runs in both modes, and SCOPED_TRACE names the mode in failure messages.
    for (bool byteByByte : {false, true}) {
        SCOPED_TRACE(byteByByte ? "byte by byte" : "whole");
        const Parsed parsed = parse(c.input, byteByByte);
        EXPECT_EQ(parsed.errorStatus, c.errorStatus);
        // ASSERT ends the case before the loop can index past a list that is too short.
        ASSERT_EQ(parsed.requests.size(), c.requests.size());
        for (qsizetype i = 0; i < c.requests.size(); ++i) {
            EXPECT_EQ(parsed.requests[i].method, c.requests[i].method);
            EXPECT_EQ(parsed.requests[i].target, c.requests[i].target);
            EXPECT_EQ(parsed.requests[i].path, c.requests[i].path);
            EXPECT_EQ(parsed.requests[i].body, c.requests[i].body);
        }
    }
}

// Added to HTTP/1.1 requests, which fail without Host, as missing_host shows.
const QByteArray kHost = "Host: localhost\r\n";

// Each case gives the input, the expected requests in order and the error status, 0 when none. In
// the chunked case the second chunk, of size B (11), carries "pedia&=+%" plus a CR LF as data,
// which is why the body ends in CR LF. bare_lf passes without Host because it is HTTP/1.0. In
// request_after_error_ignored the second request is valid but never comes out, because the parser
// stays failed. endless_header_line shows the header cap applies even before a line ends.
INSTANTIATE_TEST_SUITE_P(
    Inputs, FakeHttpParserCases,
    ::testing::Values(
        ParserCase{"get",
                   "GET /vd/a?x=1 HTTP/1.1\r\n" + kHost + "\r\n",
                   {{"GET", "/vd/a?x=1", "/vd/a", ""}},
                   0},
        ParserCase{"content_length_body",
                   "POST /p HTTP/1.1\r\n" + kHost + "Content-Length: 7\r\n\r\na=1&b=2",
                   {{"POST", "/p", "/p", "a=1&b=2"}},
                   0},
        ParserCase{"body_with_crlf_and_nul",
                   "POST /p HTTP/1.1\r\n" + kHost + "Content-Length: 5\r\n\r\n" +
                       QByteArray("\r\n\0\r\n", 5),
                   {{"POST", "/p", "/p", QByteArray("\r\n\0\r\n", 5)}},
                   0},
        ParserCase{
            "chunked_with_extension_and_trailer",
            "POST /c HTTP/1.1\r\n" + kHost +
                "Transfer-Encoding: chunked\r\n\r\n4;name=x\r\nWiki\r\nB\r\npedia&=+%\r\n\r\n"
                "0\r\nX-Trailer: 1\r\n\r\n",
            {{"POST", "/c", "/c", "Wikipedia&=+%\r\n"}},
            0},
        ParserCase{
            "pipelined",
            "POST /1 HTTP/1.1\r\n" + kHost + "Content-Length: 3\r\n\r\nabc" +
                "GET /2 HTTP/1.1\r\n" + kHost + "\r\n" + "POST /3 HTTP/1.1\r\n" + kHost +
                "Transfer-Encoding: chunked\r\n\r\n1\r\nz\r\n0\r\n\r\n",
            {{"POST", "/1", "/1", "abc"}, {"GET", "/2", "/2", ""}, {"POST", "/3", "/3", "z"}},
            0},
        ParserCase{"bare_lf_and_leading_blank_line",
                   "\r\nGET /lf HTTP/1.0\nContent-Length: 2\n\nok",
                   {{"GET", "/lf", "/lf", "ok"}},
                   0},
        ParserCase{"incomplete_body_waits",
                   "POST /p HTTP/1.1\r\n" + kHost + "Content-Length: 10\r\n\r\nabc",
                   {},
                   0},
        ParserCase{"missing_host", "GET / HTTP/1.1\r\n\r\n", {}, 400},
        ParserCase{"length_and_chunked",
                   "POST /p HTTP/1.1\r\n" + kHost +
                       "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n",
                   {},
                   400},
        ParserCase{"unknown_coding",
                   "POST /p HTTP/1.1\r\n" + kHost + "Transfer-Encoding: gzip, chunked\r\n\r\n",
                   {},
                   501},
        ParserCase{"length_not_a_number",
                   "POST /p HTTP/1.1\r\n" + kHost + "Content-Length: -3\r\n\r\n",
                   {},
                   400},
        ParserCase{
            "lengths_disagree",
            "POST /p HTTP/1.1\r\n" + kHost + "Content-Length: 3\r\nContent-Length: 4\r\n\r\nabcd",
            {},
            400},
        ParserCase{
            "lengths_agree",
            "POST /p HTTP/1.1\r\n" + kHost + "Content-Length: 3, 3\r\nContent-Length: 3\r\n\r\nabc",
            {{"POST", "/p", "/p", "abc"}},
            0},
        ParserCase{"http2_version", "GET / HTTP/2.0\r\n" + kHost + "\r\n", {}, 505},
        ParserCase{"request_line_extra_blank", "GET  / HTTP/1.1\r\n" + kHost + "\r\n", {}, 400},
        ParserCase{"absolute_target", "GET http://x/ HTTP/1.1\r\n" + kHost + "\r\n", {}, 400},
        ParserCase{"folded_header", "GET / HTTP/1.1\r\n" + kHost + "X-A: 1\r\n 2\r\n\r\n", {}, 400},
        ParserCase{"blank_before_colon", "GET / HTTP/1.1\r\n" + kHost + "X-A : 1\r\n\r\n", {}, 400},
        ParserCase{"bad_chunk_size",
                   "POST /p HTTP/1.1\r\n" + kHost + "Transfer-Encoding: chunked\r\n\r\nzz\r\n",
                   {},
                   400},
        ParserCase{
            "chunk_longer_than_size",
            "POST /p HTTP/1.1\r\n" + kHost + "Transfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n",
            {},
            400},
        ParserCase{"length_over_cap",
                   "POST /p HTTP/1.1\r\n" + kHost + "Content-Length: 65\r\n\r\n",
                   {},
                   413},
        ParserCase{
            "huge_length",
            "POST /p HTTP/1.1\r\n" + kHost + "Content-Length: 99999999999999999999999\r\n\r\n",
            {},
            413},
        ParserCase{"chunks_over_cap",
                   "POST /p HTTP/1.1\r\n" + kHost + "Transfer-Encoding: chunked\r\n\r\n20\r\n" +
                       QByteArray(32, 'a') + "\r\n21\r\n",
                   {},
                   413},
        ParserCase{"header_block_over_cap",
                   "GET / HTTP/1.1\r\n" + kHost + "X-Big: " + QByteArray(300, 'b') + "\r\n\r\n",
                   {},
                   431},
        ParserCase{
            "endless_header_line", "GET / HTTP/1.1\r\nX-Big: " + QByteArray(300, 'b'), {}, 431},
        ParserCase{"request_after_error_ignored",
                   "GET / HTTP/9.9\r\n" + kHost + "\r\nGET /next HTTP/1.1\r\n" + kHost + "\r\n",
                   {},
                   505}),
    [](const ::testing::TestParamInfo<ParserCase>& info) { return info.param.name; });

// Headers come back in arrival order with their spelling and their duplicates. header() finds the
// first match case-insensitively, and values are trimmed, so "  a b " reads "a b".
TEST(FakeHttpParser, KeepsHeadersInOrderWithTheirSpelling) {
    const Parsed parsed = parse(
        "POST /p HTTP/1.1\r\nHost: localhost\r\nX-Token:  a b \r\n"
        "content-type: text/plain\r\nX-Token: second\r\nX-Empty:\r\n\r\n",
        false);
    ASSERT_EQ(parsed.requests.size(), 1);
    const FakeRequest& request = parsed.requests.first();
    const QList<QPair<QByteArray, QByteArray>> expected{{"Host", "localhost"},
                                                        {"X-Token", "a b"},
                                                        {"content-type", "text/plain"},
                                                        {"X-Token", "second"},
                                                        {"X-Empty", ""}};
    EXPECT_EQ(request.headers, expected);
    EXPECT_EQ(request.header("x-token"), "a b");
    EXPECT_EQ(request.header("Content-Type"), "text/plain");
    EXPECT_TRUE(request.hasHeader("x-empty"));
    EXPECT_FALSE(request.hasHeader("X-Missing"));
    EXPECT_EQ(request.version, "HTTP/1.1");
}

TEST(FakeHttpParser, AsksForContinueOnlyWhileTheBodyIsMissing) {
    FakeHttpParser parser(kMaxHeader, kMaxBody);
    FakeRequest request;
    parser.append(
        "POST /p HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\n");
    EXPECT_EQ(parser.next(&request), FakeHttpParser::Result::NeedMore);
    // The second call returns false because taking the request cleared it.
    EXPECT_TRUE(parser.takeContinueRequest());
    EXPECT_FALSE(parser.takeContinueRequest());
    // The same parser goes on after the first request, which shows that its state resets between
    // requests.
    parser.append("abc");
    ASSERT_EQ(parser.next(&request), FakeHttpParser::Result::Request);
    EXPECT_EQ(request.body, "abc");

    // Body already there with the headers: nothing to ask for.
    parser.append(
        "POST /p HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 1\r\n\r\nz");
    ASSERT_EQ(parser.next(&request), FakeHttpParser::Result::Request);
    // The 1-byte body came with the headers, so no 100 Continue is asked for.
    EXPECT_FALSE(parser.takeContinueRequest());
}

}  // namespace
