/*
 * Carries out every file download. DownloadFile checks the address and target, then writes the
 * body through THTTP into a uniquely named hidden temporary file in the target's folder. It checks
 * the status, the byte counts and the optional acceptor, and only then renames the file over the
 * target. Any failure after the temporary file exists removes it. IsHttpsUrl and SafeFileName
 * check addresses and names the service supplies.
 */
#include "webapi/Webapi_download.h"

#include "core/Log.h"
#include "webapi/Webapi_base_New.h"
#include "winhttp/THTTP.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// Moves the finished temporary file onto the target, replacing a file of that name in one step.
bool replaceTarget(const QString& partPath, const QString& target) {
    // The temporary file is created in the target's own folder, so this rename does not move data
    // into another folder.
    return std::rename(QFile::encodeName(partPath).constData(),
                       QFile::encodeName(target).constData()) == 0;
}

}  // namespace

qint32 Webapi_download::DownloadFile(const CDownloadPara& para, const QByteArray& tag,
                                     const Acceptor& accept, THTTP* http) {
    const QString target = para.filePath;
    if (!IsHttpsUrl(para.url)) {
        writeLog(LogLevel::Error, tag, "download refused, not an https address: " + para.url);
        return -1;
    }
    if (target.isEmpty() || para.size < 0) {
        writeLog(LogLevel::Error, tag, "download refused: no target or a negative size");
        return -1;
    }

    const QFileInfo targetInfo(target);
    // The leading dot and the XXXXXX pattern give a hidden, unique name beside the target, for
    // example ".app.exe.a1B2c3.part" for "app.exe".
    QTemporaryFile part(targetInfo.absolutePath() + QLatin1Char('/') + QLatin1Char('.') +
                        targetInfo.fileName() + QStringLiteral(".XXXXXX.part"));
    // The file is kept after close so the rename can move it; on failure it is removed by hand
    // below.
    part.setAutoRemove(false);
    if (!part.open()) {
        writeLog(LogLevel::Error, tag, "cannot create " + QFile::encodeName(part.fileTemplate()));
        return -1;
    }
    const QString partPath = part.fileName();

    // A transport is owned here only when the caller gave none, and it is destroyed when the
    // function returns.
    std::unique_ptr<THTTP> own;
    if (!http) {
        own = std::make_unique<THTTP>();
        http = own.get();
    }
    http->SetTimeouts(para.resolveTimeout, para.connectTimeout, para.sendTimeout,
                      para.receiveTimeout);

    qint32 result = 0;
    const quint32 count = http->Get(QString::fromUtf8(para.url), &part);
    const bool written = part.flush();
    part.close();
    // The reported count and the size on disk must both equal the announced size; an announced
    // size of 0 accepts only an empty file.
    if (!written || http->RawHeader() != QLatin1String("200") || qint64(count) != para.size ||
        QFileInfo(partPath).size() != para.size) {
        result = -1;
    } else if (accept && !accept(partPath)) {
        result = -1;
    } else if (!replaceTarget(partPath, target)) {
        writeLog(LogLevel::Error, tag, "cannot rename to " + QFile::encodeName(target));
        result = -1;
    }

    if (result == -1 && QFile::exists(partPath)) {
        if (QFile::remove(partPath))
            writeLog(LogLevel::Info, tag, "del old exe success: " + QFile::encodeName(partPath));
        else
            writeLog(LogLevel::Error, tag, "del old exe fail: " + QFile::encodeName(partPath));
    }
    return result;
}

bool Webapi_download::IsHttpsUrl(const QByteArray& url) {
    const QUrl parsed(QString::fromUtf8(url), QUrl::StrictMode);
    return parsed.isValid() &&
           parsed.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
           !parsed.host().isEmpty();
}

QString Webapi_download::SafeFileName(const QString& name) {
    const qsizetype slash =
        std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    QString base = name.mid(slash + 1);
    base.removeIf([](QChar c) { return c.category() == QChar::Other_Control || c == QChar(0); });
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        return QString();
    return base;
}
