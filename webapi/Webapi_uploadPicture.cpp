/*
 * Uploads the chosen pictures in one multipart POST under REQ_UPLOAD_PICTURE. SetPictures stores
 * the list. GetRequestPara sets the URL, drops all time limits and marks the request as an upload.
 * DoRequest builds the body with BuildBody, which sends each picture over MaxPictureBytes through
 * ShrinkToLimit, ShrinkImage and LoadPicture, then adds it with AddPicture under a name from
 * MakeFileName. DoRequest then posts the body and turns the exchange into a status. ParseResponse
 * reads the reply's integer data into mData, which OnResponse passes as the callback's count.
 */
#include "webapi/Webapi_uploadPicture.h"

#include "core/Constants.h"
#include "core/GlobalValUtil.h"
#include "core/GuardedCall.h"
#include "core/Log.h"
#include "core/MiscUtil.h"
#include "platform/WholeFile.h"
#include "webapi/JpegCodec.h"
#include "winhttp/THTTP.h"
#include "winhttp/TMultipartData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QSaveFile>

namespace {

const QByteArray Tag = Const::kTagUploadPic;

QString nameOrUnknown(qint32 kind) {
    // A kind that pictureKindName leaves empty is named "UNKNOW", spelled as the service receives
    // it.
    const QString name = Const::pictureKindName(kind);
    return name.isEmpty() ? QStringLiteral("UNKNOW") : name;
}

// An 800 by 600 image gives "width=800,height=600".
QByteArray dimensions(const QImage& image) {
    return "width=" + QByteArray::number(image.width()) +
           ",height=" + QByteArray::number(image.height());
}

}  // namespace

Webapi_uploadPicture::Webapi_uploadPicture(WebAPI_Callback* callback) : Webapi_base_New(callback) {}

void Webapi_uploadPicture::SetPictures(const QList<PictureItem>& pictures) {
    mPictures = pictures;
}

CRequestPara* Webapi_uploadPicture::GetRequestPara() {
    // The pointer FormPost returns is not used; the method returns requestPara after replacing its
    // limits and method.
    FormPost(ServiceUrl::UploadPicture, QString());
    // Large pictures on a slow line: no time limit at all.
    static_cast<CTimeoutPara&>(requestPara) = CTimeoutPara();
    requestPara.method = CRequestPara::UploadMethod;
    return &requestPara;
}

qint32 Webapi_uploadPicture::DoRequest() {
    TMultipartData body(cpUTF8);
    // Builds a handler that logs the given prefix followed by the reason guardedCall reports.
    const auto logFailure = [](const QByteArray& what) {
        return [what](const QString& why) { writeLog(LogLevel::Error, Tag, what + why.toUtf8()); };
    };
    bool built = false;
    // A failure caught by guardedCall and a false result from BuildBody both end the run with
    // ERR_REQUEST_FAILED before anything is sent.
    if (!guardedCall([&] { built = BuildBody(mPictures, body); },
                     logFailure("cannot prepare the pictures: ")) ||
        !built)
        return ERR_REQUEST_FAILED;

    writeLog(LogLevel::Debug, Tag, "url=" + requestPara.url);
    // Aborted before it began: no reply, as for any post.
    ExchangeResult reply;
    // A failure during the exchange also gives ERR_REQUEST_FAILED; otherwise ReplyStatus turns the
    // exchange into the status.
    if (!guardedCall(
            [&] {
                reply = carry(requestPara, [&](THTTP& http) {
                    return http.Post(QString::fromUtf8(requestPara.url), body, false, cpUTF8);
                });
            },
            logFailure("request failed: ")))
        return ERR_REQUEST_FAILED;
    return ReplyStatus(reply, Tag);
}

qint32 Webapi_uploadPicture::ParseResponse(const QString& reply) {
    return ParseIntData(reply, mData);
}

void Webapi_uploadPicture::OnResponse(qint32 status) {
    Deliver(REQ_UPLOAD_PICTURE, status, [this](TDataCallback_tag& data) { data.count = mData; });
}

bool Webapi_uploadPicture::BuildBody(const QList<PictureItem>& pictures, TMultipartData& body) {
    const MiscUtil* util = MiscUtil::instance();
    const GlobalValUtil* global = GlobalValUtil::instance();
    // Without GlobalValUtil the user id is 0, and it is still sent.
    const qint32 userid =
        global ? global->mUserInfo.read([](const userinfo_tag& user) { return user.userid; }) : 0;
    body.Add(QStringLiteral("token"), util ? util->localUserInfo.token : QString());
    body.Add(QStringLiteral("userid"), userid);
    // Pictures are added in list order; the first one that fails ends the build with false, even
    // though earlier parts are already in the body.
    for (const PictureItem& item : pictures) {
        const QString file = ShrinkToLimit(item.filePath);
        if (file.isEmpty() || !AddPicture(body, file, item.type, userid)) {
            writeLog(LogLevel::Error, Tag,
                     "picture cannot be sent: " + QFile::encodeName(item.filePath));
            return false;
        }
    }
    return true;
}

QString Webapi_uploadPicture::ShrinkToLimit(const QString& source) {
    QString current = source;
    QImage picture;
    // Each pass checks the current file's size, and pass n divides by 2n, giving 1/2, 1/4, 1/6 and
    // so on. Exactly 1048576 bytes already fits. The loop ends when the copy fits or when a pass
    // fails; the growing divisor eventually drives a side below 1 pixel, and ShrinkImage then
    // fails.
    for (int pass = 1; LogWriter::GetFileSize(QFile::encodeName(current)) > MaxPictureBytes;
         ++pass) {
        const int divisor = 2 * pass;
        writeLog(LogLevel::Debug, Tag, "scale=" + QByteArray::number(divisor));
        // Every pass draws the chosen picture itself; it is read only once.
        if (picture.isNull()) {
            writeLog(LogLevel::Debug, Tag, "orgName=" + QFile::encodeName(source));
            picture = LoadPicture(source);
        }
        // Each pass scales the original image rather than the previous copy, and it overwrites the
        // same target path, since CopyPathFor depends only on the source.
        current = ShrinkImage(picture, source, divisor);
        if (current.isEmpty())
            return QString();
    }
    return current;
}

QString Webapi_uploadPicture::Shrink(const QString& path, int divisor) {
    writeLog(LogLevel::Debug, Tag, "orgName=" + QFile::encodeName(path));
    // Does one shrink like a pass of ShrinkToLimit, but loads the picture again on every call.
    return ShrinkImage(LoadPicture(path), path, divisor);
}

QString Webapi_uploadPicture::ShrinkImage(const QImage& picture, const QString& source,
                                          int divisor) {
    if (picture.isNull()) {
        writeLog(LogLevel::Error, Tag, "picture cannot be loaded: " + QFile::encodeName(source));
        return QString();
    }
    writeLog(LogLevel::Debug, Tag, "org : " + dimensions(picture));
    // Integer division: a 1000 by 750 picture at divisor 4 becomes 250 by 187.
    const int width = picture.width() / divisor;
    const int height = picture.height() / divisor;
    if (width < 1 || height < 1) {
        writeLog(LogLevel::Error, Tag,
                 "picture cannot be made small enough: " + QFile::encodeName(source));
        return QString();
    }
    // RGB32 has no alpha channel, which is why the canvas is filled white before the picture is
    // drawn on it.
    QImage canvas(width, height, QImage::Format_RGB32);
    if (canvas.isNull())
        return QString();
    // Transparent parts come out white, as on paper.
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        // Both sides were divided by the same divisor, so ignoring the aspect ratio only makes the
        // scaled picture fill the canvas exactly, with proportions close to the original.
        painter.drawImage(QPoint(0, 0), picture.scaled(width, height, Qt::IgnoreAspectRatio,
                                                       Qt::SmoothTransformation));
    }
    writeLog(LogLevel::Debug, Tag, "new : " + dimensions(canvas));

    QByteArray jpeg;
    QString error;
    if (!JpegCodec::encode(canvas, JpegQuality, jpeg, &error)) {
        writeLog(LogLevel::Error, Tag, "cannot write JPEG: " + error.toUtf8());
        return QString();
    }
    writeLog(LogLevel::Debug, Tag, "jpg : " + dimensions(canvas));

    const MiscUtil* util = MiscUtil::instance();
    const QString target = CopyPathFor(source, util ? util->dataDir : QString());
    QSaveFile file(target);
    // The checks stop at the first failure, so an empty target is never opened and a short write
    // is never committed.
    if (target.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size() ||
        !WholeFile::commit(file)) {
        writeLog(LogLevel::Error, Tag, "cannot write " + QFile::encodeName(target));
        return QString();
    }
    return target;
}

QString Webapi_uploadPicture::CopyPathFor(const QString& source, const QString& dataDir) {
    // With no data folder there is nowhere to write, and ShrinkImage fails on the empty path.
    if (dataDir.isEmpty())
        return QString();
    // Only the file name is kept, so sources with the same name in different folders share one
    // copy path; for example, a picture already in the data folder named "a.png" gets
    // "shrunk-a.png".
    const QString name = QFileInfo(source).fileName();
    QString target = QDir(dataDir).filePath(name);
    // A picture chosen from the data folder itself is never overwritten by its own copy.
    if (QFileInfo(target).absoluteFilePath() == QFileInfo(source).absoluteFilePath())
        target = QDir(dataDir).filePath(QStringLiteral("shrunk-") + name);
    return target;
}

QImage Webapi_uploadPicture::LoadPicture(const QString& path) {
    // The format is chosen by the lower-cased extension, not by the file's contents.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QImage();
        QImage image;
        QString error;
        // A JPEG is read whole into memory and decoded by JpegCodec; a failure is logged and gives
        // a null image.
        if (!JpegCodec::decode(file.readAll(), image, &error)) {
            writeLog(LogLevel::Error, Tag, "JPEG not readable: " + error.toUtf8());
            return QImage();
        }
        return image;
    }
    QByteArray format;
    if (suffix == QLatin1String("png"))
        format = "png";
    else if (suffix == QLatin1String("bmp"))
        format = "bmp";
    else
        return QImage();
    QImageReader reader(path, format);
    const QSize size = reader.size();
    // The size is read from the header before decoding; the product is taken in 64 bits so that
    // large sides cannot overflow int when compared with MaxPixels.
    if (!size.isValid() || qint64(size.width()) * size.height() > JpegCodec::MaxPixels)
        return QImage();
    // Converts MaxPixels at 4 bytes per pixel into whole MiB, adding one so the limit is rounded
    // up.
    reader.setAllocationLimit(int(JpegCodec::MaxPixels * 4 / (1024 * 1024)) + 1);
    return reader.read();
}

bool Webapi_uploadPicture::AddPicture(TMultipartData& body, const QString& file, qint32 kind,
                                      qint32 userid) {
    QFile picture(file);
    if (!picture.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = picture.readAll();
    // A read error returns false even when some bytes were read.
    if (picture.error() != QFileDevice::NoError)
        return false;
    const QString suffix = QFileInfo(file).suffix();
    // The suffix keeps its own case and gains a leading dot; a file without a suffix gets no
    // extension.
    const QString extension = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
    body.Add(QStringLiteral("file"), MakeFileName(kind, userid, extension),
             QStringLiteral("application/octet-stream"), bytes);
    return true;
}

QString Webapi_uploadPicture::MakeFileName(qint32 kind, qint32 userid, const QString& extension) {
    // Uses the current local time; the four-argument form takes the time it is given.
    return MakeFileName(kind, userid, extension, QDateTime::currentDateTime());
}

QString Webapi_uploadPicture::MakeFileName(qint32 kind, qint32 userid, const QString& extension,
                                           const QDateTime& localNow) {
    // The local date and time are read as if they were UTC, so the seconds follow the wall clock
    // whatever the time zone. For example, user 42 with ".jpg" gives "42-<kind
    // name>-<seconds>.jpg".
    const qint64 seconds = QDateTime(localNow.date(), localNow.time(), Qt::UTC).toSecsSinceEpoch();
    return QString::number(userid) + QLatin1Char('-') + nameOrUnknown(kind) + QLatin1Char('-') +
           QString::number(seconds) + extension;
}
