/*
 * Tests of the JPEG codec: an encoded noise picture must start with the start marker, use a
 * baseline frame and decode to its own size. Broken or empty input must give false with an error
 * text.
 */
#include "tests/webapi/FilesTestSupport.h"
#include "webapi/JpegCodec.h"

#include <gtest/gtest.h>

using namespace FilesTestSupport;

namespace {

// The marker segments of a JPEG up to the first frame header: true for a baseline frame (SOF0).
bool isBaseline(const QByteArray& jpeg) {
    // Skips the two-byte start marker. Each segment is FF, a marker byte and a big-endian length
    // that counts its own two bytes, so a length of 0x0011 moves at forward by 2 + 17 bytes.
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && uchar(jpeg[at]) == 0xFF) {
        const uchar marker = uchar(jpeg[at + 1]);
        if (marker == 0xC0)
            return true;
        // Any other start-of-frame marker means a non-baseline frame; C4, C8 and CC are left out
        // because they are not frame headers.
        if (marker >= 0xC1 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return false;
        at += 2 + ((uchar(jpeg[at + 2]) << 8) | uchar(jpeg[at + 3]));
    }
    return false;
}

TEST(JpegCodec, WritesBaselineJpegsThatReadBackAtTheirSize) {
    const QImage source = noiseImage(123, 45, 3);
    QByteArray jpeg;
    ASSERT_TRUE(JpegCodec::encode(source, 90, jpeg));

    EXPECT_TRUE(jpeg.startsWith("\xFF\xD8"));
    EXPECT_TRUE(isBaseline(jpeg));
    QImage decoded;
    ASSERT_TRUE(JpegCodec::decode(jpeg, decoded));
    EXPECT_EQ(decoded.size(), QSize(123, 45));
}

TEST(JpegCodec, BrokenDataIsAnErrorNotTheEndOfTheProgram) {
    const QByteArray good = noiseJpeg(64, 64, 1);
    QByteArray badStart = good;
    badStart[0] = 'x';
    QByteArray badFrame = good;
    // The frame header's precision byte: libjpeg supports 8 bits only.
    const qsizetype sof = good.indexOf("\xFF\xC0");
    ASSERT_GT(sof, 0);
    // sof + 4 skips the two marker bytes and the two length bytes.
    badFrame[sof + 4] = char(3);
    struct Case {
        const char* name;
        QByteArray data;
    };
    const Case cases[] = {
        {"no data", QByteArray()},
        {"text", QByteArray("not a picture at all")},
        {"a damaged start", badStart},
        {"an unsupported frame", badFrame},
        {"only the start marker", QByteArray("\xFF\xD8", 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image(1, 1, QImage::Format_RGB888);
        QString error;
        EXPECT_FALSE(JpegCodec::decode(c.data, image, &error));
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(JpegCodec, AnEmptyPictureIsNotWritten) {
    QByteArray jpeg("untouched");
    QString error;
    EXPECT_FALSE(JpegCodec::encode(QImage(), 90, jpeg, &error));
    // A failed encode must leave the output bytes as they were.
    EXPECT_EQ(jpeg, "untouched");
    EXPECT_FALSE(error.isEmpty());
}

}  // namespace
