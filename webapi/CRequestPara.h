#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Time-outs of one exchange in milliseconds, handed to the transport in this order; 0 means no
// limit. Ordinary requests use 0 / 15000 / 15000 / 15000.
struct CTimeoutPara {
    qint32 resolveTimeout = 0;
    qint32 connectTimeout = 0;
    qint32 sendTimeout = 0;
    qint32 receiveTimeout = 0;

    // The time-outs of an ordinary request.
    void setOrdinaryTimeouts() {
        resolveTimeout = 0;
        connectTimeout = 15000;
        sendTimeout = 15000;
        receiveTimeout = 15000;
    }
    static CTimeoutPara ordinary() {
        CTimeoutPara timeouts;
        timeouts.setOrdinaryTimeouts();
        return timeouts;
    }
};

// How a request is carried out. Every request fills the whole descriptor anew before each run.
struct CRequestPara : public CTimeoutPara {
    // Run's ways of carrying a request out. Only PostMethod is handled by the base; any other
    // value makes Run call the class's own DoRequest.
    static constexpr qint32 PostMethod = 1;
    static constexpr qint32 DownloadMethod = 2;
    static constexpr qint32 RenameMethod = 3;
    static constexpr qint32 UploadMethod = 4;

    QByteArray url;    // full address, from the URL table
    QString postData;  // form text (name=value joined by "&") or JSON text
    qint32 method = PostMethod;
    QString contentType;  // empty: the transport's form content type
};
