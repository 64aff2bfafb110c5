/*
 * Wraps libjpeg decoding and encoding so that library errors come back as messages. Each call
 * zeroes a job struct that holds the error manager, the libjpeg state and the buffers. It then
 * installs the error manager and runs a plain function that sets the jump point. A library error
 * jumps back to that point, where the libjpeg object is destroyed and false is returned with the
 * formatted message left in the job. Decoding fills a local image that replaces the caller's only
 * on success. Encoding writes into a buffer that libjpeg allocates, which is copied out and then
 * freed.
 */
#include "webapi/JpegCodec.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

// libjpeg reports a fatal error by calling error_exit, whose default ends the process. Ours jumps
// back to the call instead. The functions that set the jump point keep every C++ object in the
// caller's frame, so the jump never skips a destructor.

namespace {

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// The message is formatted into the job before the jump, so the caller can still report it after
// the jump.
[[noreturn]] void errorExit(j_common_ptr info) {
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}

// Left empty so that warnings and trace messages are not printed.
void outputMessage(j_common_ptr) {}

void installErrorManager(ErrorManager& manager) {
    jpeg_std_error(&manager.pub);
    manager.pub.error_exit = errorExit;
    manager.pub.output_message = outputMessage;
    // A failure that libjpeg did not report itself, such as a null image or a wrong component
    // count, leaves this text empty.
    manager.message[0] = '\0';
}

struct DecodeJob {
    ErrorManager errors;
    jpeg_decompress_struct info;
    const unsigned char* data;
    unsigned long size;
    QImage* image;
    bool tooLarge;
};

bool runDecode(DecodeJob* job) {
    job->info.err = &job->errors.pub;
    // setjmp returns nonzero only when errorExit jumps back here. The libjpeg object is then
    // destroyed and the call fails.
    if (setjmp(job->errors.jump)) {
        jpeg_destroy_decompress(&job->info);
        return false;
    }
    jpeg_create_decompress(&job->info);
    jpeg_mem_src(&job->info, job->data, job->size);
    jpeg_read_header(&job->info, TRUE);
    // Set after the header is read, so the output has three bytes a pixel, matching Format_RGB888.
    job->info.out_color_space = JCS_RGB;
    // The product is widened to 64 bits. For example, 20000 × 20000 gives 400,000,000, which is
    // compared exactly and refused before any image is allocated.
    if (qint64(job->info.image_width) * qint64(job->info.image_height) > JpegCodec::MaxPixels) {
        job->tooLarge = true;
        jpeg_destroy_decompress(&job->info);
        return false;
    }
    jpeg_start_decompress(&job->info);
    *job->image =
        QImage(int(job->info.output_width), int(job->info.output_height), QImage::Format_RGB888);
    // A null image means the allocation failed.
    if (job->image->isNull() || job->info.output_components != 3) {
        jpeg_destroy_decompress(&job->info);
        return false;
    }
    while (job->info.output_scanline < job->info.output_height) {
        // libjpeg writes each decoded row straight into the image row whose index is the current
        // output_scanline.
        JSAMPROW row = job->image->scanLine(int(job->info.output_scanline));
        jpeg_read_scanlines(&job->info, &row, 1);
    }
    jpeg_finish_decompress(&job->info);
    jpeg_destroy_decompress(&job->info);
    return true;
}

struct EncodeJob {
    ErrorManager errors;
    jpeg_compress_struct info;
    const QImage* image;  // RGB888
    int quality;
    unsigned char* buffer;
    unsigned long size;
};

bool runEncode(EncodeJob* job) {
    job->info.err = &job->errors.pub;
    if (setjmp(job->errors.jump)) {
        jpeg_destroy_compress(&job->info);
        return false;
    }
    jpeg_create_compress(&job->info);
    // libjpeg allocates this buffer, grows it as needed and stores its final address and size back
    // into the job.
    jpeg_mem_dest(&job->info, &job->buffer, &job->size);
    job->info.image_width = JDIMENSION(job->image->width());
    job->info.image_height = JDIMENSION(job->image->height());
    job->info.input_components = 3;
    job->info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&job->info);
    jpeg_set_quality(&job->info, job->quality, TRUE);
    jpeg_start_compress(&job->info, TRUE);
    while (job->info.next_scanline < job->info.image_height) {
        // libjpeg only reads the rows it is given.
        JSAMPROW row =
            const_cast<JSAMPROW>(job->image->constScanLine(int(job->info.next_scanline)));
        jpeg_write_scanlines(&job->info, &row, 1);
    }
    jpeg_finish_compress(&job->info);
    jpeg_destroy_compress(&job->info);
    return true;
}

void setError(QString* error, const QString& text) {
    if (error)
        *error = text;
}

}  // namespace

bool JpegCodec::decode(const QByteArray& jpeg, QImage& image, QString* error) {
    if (jpeg.isEmpty()) {
        setError(error, QStringLiteral("empty JPEG data"));
        return false;
    }
    QImage decoded;
    DecodeJob job;
    // Zeroing leaves the buffer pointers null and tooLarge false before any field is used.
    std::memset(static_cast<void*>(&job), 0, sizeof job);
    installErrorManager(job.errors);
    job.data = reinterpret_cast<const unsigned char*>(jpeg.constData());
    job.size = static_cast<unsigned long>(jpeg.size());
    job.image = &decoded;
    if (!runDecode(&job)) {
        setError(error, job.tooLarge ? QStringLiteral("picture too large")
                                     : QString::fromLocal8Bit(job.errors.message));
        return false;
    }
    image = decoded;
    return true;
}

bool JpegCodec::encode(const QImage& image, int quality, QByteArray& jpeg, QString* error) {
    if (image.isNull() || image.width() < 1 || image.height() < 1) {
        setError(error, QStringLiteral("empty picture"));
        return false;
    }
    // The conversion gives three bytes per pixel in R, G, B order, which is what JCS_RGB with
    // three input components expects.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    EncodeJob job;
    std::memset(static_cast<void*>(&job), 0, sizeof job);
    installErrorManager(job.errors);
    job.image = &rgb;
    job.quality = quality;
    const bool ok = runEncode(&job);
    if (ok)
        jpeg = QByteArray(reinterpret_cast<const char*>(job.buffer), qsizetype(job.size));
    else
        setError(error, QString::fromLocal8Bit(job.errors.message));
    // The buffer is freed whatever the outcome; on success its bytes were copied first. free does
    // nothing when nothing was allocated.
    std::free(job.buffer);
    return ok;
}
