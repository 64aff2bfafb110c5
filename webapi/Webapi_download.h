#pragma once

#include "webapi/CDownloadPara.h"

#include <QByteArray>
#include <QString>

#include <functional>

class THTTP;

// The download routine of the self-update, the picture advert and the document download.
//
// A file is fetched over https only, into a temporary file beside the target, and takes the
// target's name only when the exchange completed with status 200 and the byte count equals the
// announced size (and the caller's check, when given, accepts it). Anything else removes the
// temporary file and leaves a file already at the target as it was.
class Webapi_download {
public:
    // Looks at the complete temporary file before it replaces the target; false refuses it.
    using Acceptor = std::function<bool(const QString& partPath)>;

    // 0 when the file is in place, -1 otherwise. `tag` is the tag of the log lines. `http`, when
    // given, is the caller's transport (so it can be aborted); otherwise one is made here.
    static qint32 DownloadFile(const CDownloadPara& para, const QByteArray& tag,
                               const Acceptor& accept = {}, THTTP* http = nullptr);

    // An absolute https address with a host.
    static bool IsHttpsUrl(const QByteArray& url);

    // A file name given by the service reduced to a plain name for one of our folders: the part
    // after the last "/" or "\", without control characters; empty when nothing usable is left
    // ("", "." or "..").
    static QString SafeFileName(const QString& name);
};
