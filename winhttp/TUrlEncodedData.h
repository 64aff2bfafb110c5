#pragma once

#include "winhttp/TCodePage.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Builds a form body of "name=value" entries, each followed by "&". Names are found without
// regard to case; putting an empty value removes the entry.
class TUrlEncodedData {
public:
    // urlEncoded: text values are percent-encoded (THTTP::URLEnc in codePage) when put.
    explicit TUrlEncodedData(TCodePage codePage = cpUTF8, bool urlEncoded = true);

    TUrlEncodedData& Put(const QString& name, const QString& value);
    TUrlEncodedData& Put(const QString& name, qint32 value);

    // The body: the joined entries, encoded into the code page when values were put unencoded.
    QByteArray ToString() const;
    // The joined entries as 8-bit text, without that last encoding.
    QByteArray joined() const;

    QString value(const QString& name) const;
    int count() const { return static_cast<int>(FData.size()); }

private:
    void setEntry(const QString& name, const QString& value);

    QList<QPair<QString, QString>> FData;
    TCodePage FCodePage;
    bool FUrlEncoded;
};
