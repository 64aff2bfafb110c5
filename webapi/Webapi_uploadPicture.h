#pragma once

#include "webapi/Webapi_base_New.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>
#include <QtGlobal>

class TMultipartData;

// One certification picture the member chose: its kind (1-10) and the file (JPEG, PNG or BMP).
struct PictureItem {
    qint32 type = 0;
    QString filePath;
};

// Uploads certification pictures in one multipart POST ("user/upload_picture",
// REQ_UPLOAD_PICTURE): the fields "token" and "userid", then one part "file" per picture in list
// order. A picture over 1 MiB is sent as a JPEG copy in the data folder, drawn at 1/2, 1/4,
// 1/6 ... of its size until the copy fits. A picture that cannot be read or shrunk ends the run
// with ERR_REQUEST_FAILED and nothing is sent.
//
// mPictures is the request's own copy of the list, taken when the upload is started, so the
// dialog's list may change or go away while the upload runs.
class Webapi_uploadPicture : public Webapi_base_New {
public:
    static constexpr qint64 MaxPictureBytes = 1048576;
    static constexpr int JpegQuality = 90;

    explicit Webapi_uploadPicture(WebAPI_Callback* callback);

    void SetPictures(const QList<PictureItem>& pictures);

    qint32 DoRequest() override;
    void OnResponse(qint32 status) override;
    CRequestPara* GetRequestPara() override;
    qint32 ParseResponse(const QString& reply) override;

    // The body for the pictures, with the saved token and the current member's user id; false
    // when a picture cannot be read or shrunk (the body is then unusable).
    bool BuildBody(const QList<PictureItem>& pictures, TMultipartData& body);
    // The file to send for a chosen picture: the picture itself when it is at most 1 MiB,
    // otherwise its shrunk JPEG copy; empty when shrinking failed.
    QString ShrinkToLimit(const QString& source);
    // A JPEG copy of the picture at 1/divisor of its width and height, written into the data
    // folder under the picture's file name; its path, or empty on failure.
    QString Shrink(const QString& path, int divisor);
    // Reads the file and adds it as a part "file"; false when it cannot be read.
    static bool AddPicture(TMultipartData& body, const QString& file, qint32 kind, qint32 userid);
    // "<userid>-<kind name>-<seconds><extension>", the seconds being the local date and time
    // counted as if it were UTC; a kind outside 1-10 is named "UNKNOW".
    static QString MakeFileName(qint32 kind, qint32 userid, const QString& extension);
    static QString MakeFileName(qint32 kind, qint32 userid, const QString& extension,
                                const QDateTime& localNow);

    // Loads a picture by its file's extension (JPEG, PNG or BMP); a null image when it cannot.
    static QImage LoadPicture(const QString& path);
    // Where the shrunk copy of `source` is written in `dataDir`.
    static QString CopyPathFor(const QString& source, const QString& dataDir);

    QList<PictureItem> mPictures;
    qint32 mData = 0;  // "data" of the last successful reply

private:
    QString ShrinkImage(const QImage& picture, const QString& source, int divisor);
};
