/*
 * Downloads the update file through its own DoRequest instead of an ordinary request.
 * GetRequestPara only marks the request as a download. DoRequest builds mDownload from mPara,
 * which SetPara must fill first, and decodes the update-signing public key from the client
 * settings. It then hands fetchFile a check that verifies the file's signature and makes the file
 * executable by its owner.
 */
#include "webapi/Webapi_updateVersion.h"

#include "core/Constants.h"
#include "core/Log.h"
#include "core/MiscUtil.h"
#include "platform/UpdateSignature.h"

#include <QFile>

Webapi_updateVersion::Webapi_updateVersion(WebAPI_Callback* callback) : Webapi_base_New(callback) {}

void Webapi_updateVersion::SetPara(qint32 size, const QByteArray& url, const QString& filePath) {
    mPara.size = size;
    mPara.url = url;
    mPara.filePath = filePath;
}

CRequestPara* Webapi_updateVersion::GetRequestPara() {
    // The address, size and path do not go here; DoRequest carries them in mDownload.
    requestPara.method = CRequestPara::DownloadMethod;
    return &requestPara;
}

qint32 Webapi_updateVersion::DoRequest() {
    mDownload = CDownloadPara::ordinary(mPara.url, mPara.size, mPara.filePath);

    const MiscUtil* util = MiscUtil::instance();
    const QByteArray key =
        util ? UpdateSignature::decodePublicKey(util->clientSettings().updatePublicKey)
             : QByteArray();
    // A missing MiscUtil, an empty key setting or an undecodable key all end here with -1, before
    // anything is fetched.
    if (key.isEmpty()) {
        writeLog(LogLevel::Error, Const::kLogUpdate,
                 "no update-signing key is set: update not fetched");
        return -1;
    }

    // Nothing may start the file unless the signature holds, so a file that fails the check
    // never takes the executable's name.
    const auto signedByUs = [key](const QString& partPath) {
        if (!UpdateSignature::verifyFile(partPath, key)) {
            writeLog(LogLevel::Error, Const::kLogUpdate,
                     "update signature check failed: " + QFile::encodeName(partPath));
            return false;
        }
        // Sets read, write and execute for the owner only, dropping all other bits; a file whose
        // permissions cannot be set also fails the check.
        return QFile::setPermissions(
            partPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    };

    return fetchFile(mDownload, Const::kLogUpdate, signedByUs);
}

void Webapi_updateVersion::OnResponse(qint32 status) {
    Deliver(REQ_UPDATE_VERSION, status);
}
