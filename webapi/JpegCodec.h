#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// JPEG reading and writing over libjpeg. Library errors come back as a false result with a
// message: the program is never ended by the library, and nothing is printed to stderr.
class JpegCodec {
public:
    // Pictures with more pixels than this are refused rather than decoded.
    static constexpr qint64 MaxPixels = 100'000'000;

    // Decodes JPEG bytes into an RGB888 image.
    static bool decode(const QByteArray& jpeg, QImage& image, QString* error = nullptr);
    // Encodes an image as a baseline (not progressive) 24-bit colour JPEG of the given quality.
    static bool encode(const QImage& image, int quality, QByteArray& jpeg,
                       QString* error = nullptr);
};
