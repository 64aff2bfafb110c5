#pragma once

#include "winhttp/TCodePage.h"

#include <QByteArray>
#include <QString>

// Builds a multipart/form-data body with a fixed boundary: text fields, integer fields and file
// parts, in the order added. Data() closes the body; no part can be added after that.
class TMultipartData {
public:
    // The boundary, and the content type that goes with such a body.
    static const QByteArray Boundary;
    static const QString ContentType;

    explicit TMultipartData(TCodePage codePage = cpUTF8);

    // A text field.
    TMultipartData& Add(const QString& name, const QString& value);
    // An integer field, written in decimal.
    TMultipartData& Add(const QString& name, qint32 value);
    // A file part: the bytes go in unchanged.
    TMultipartData& Add(const QString& name, const QString& fileName, const QString& contentType,
                        const QByteArray& value);

    // Closes a non-empty body (once) and returns all its bytes. An empty body stays empty and open.
    QByteArray Data();

    // Appends a text encoded into the body's code page, or raw bytes.
    void Append(const QString& text);
    void Append(const char* data, qsizetype length);

    bool isClosed() const { return FMaked; }

private:
    // False (with a debug line, body unchanged) once the body is closed.
    bool checkOpen() const;

    QByteArray FData;
    bool FMaked = false;
    TCodePage FCodePage;
};
