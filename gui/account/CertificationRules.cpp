/*
 * Keeps the certification rules as plain data and list edits. A static table of ten picture kinds
 * maps each type number to its sheet, its visibility and its slot's widget names, and kind() finds
 * an entry by scanning that table. choose() keeps a single entry per type by removing any earlier
 * one before appending. The service's status reply is reduced to the types on file, and before the
 * promise letter is saved its path is normalised and its folder is probed.
 */
#include "gui/account/CertificationRules.h"

#include <QDir>
#include <QTemporaryFile>

const QString CertificationRules::OnFileText = QStringLiteral("已上传");
const QString CertificationRules::MsgNothingToUpload = QStringLiteral("没有栏位更改,不需要上传");
const QString CertificationRules::MsgUploaded = QStringLiteral("上传成功,一般会1-2工作日完成认证");
const QString CertificationRules::MsgPromiseSaved =
    QStringLiteral("下载承诺书成功，请填打印后填写并上传");
const QString CertificationRules::MsgNameEmpty = QStringLiteral("文件名不能为空");

const QList<CertificationRules::Kind>& CertificationRules::kinds() {
    // Built once on the first call and kept until exit, so kind() can return pointers into it that
    // stay valid.
    static const QList<Kind> list = {
        {3, true, false, "edtLicense", "btnLicense", "上传营业执照", "btnLicenseCancel"},
        {5, true, false, "edtBossIdnumFront", "btnBossIdnumFront", "上传法人身份证",
         "btnBossIdFrontCancel"},
        {1, true, false, "edtIdnumFront", "btnIdnumFront", "上传注册人身份证", "btnIdFrontCancel"},
        {4, true, false, "edtPromise", "btnPromise", "上传承诺书", "btnPromiseCancel"},
        {6, true, true, "edtBossIdnumRever", "btnBossIdnumRever", "上传法人身份证反面",
         "btnBossIdReverCancel"},
        {2, true, true, "edtIdnumRever", "btnIdnumRever", "上传注册人身份证反面",
         "btnIdReverCancel"},
        {7, false, false, "edtAgree", "btnAgree", "上传挂靠合同", "btnAgreeCancel"},
        {8, false, false, "edtIdnumFront2", "btnIdnumFront2", "上传车主身份证",
         "btnIdFrontCancel2"},
        {9, false, false, "edtIdnumRever2", "btnIdnumRever2", "上传车主驾驶证",
         "btnIdReverCancel2"},
        {10, false, false, "edtPromise2", "btnPromise2", "上传承诺书", "btnPromiseCancel2"},
    };
    return list;
}

const CertificationRules::Kind* CertificationRules::kind(int type) {
    // Linear scan that returns the first match. For example, kind(6) is the fifth entry, and
    // kind(0) or kind(11) gives nullptr.
    for (const Kind& k : kinds()) {
        if (k.type == type)
            return &k;
    }
    return nullptr;
}

void CertificationRules::choose(QList<PictureItem>& list, int type, const QString& path) {
    // Removing first means choosing type 3 twice leaves one entry for it, with the later path, at
    // the list's end.
    remove(list, type);
    list.append(PictureItem{type, path});
}

void CertificationRules::remove(QList<PictureItem>& list, int type) {
    // Drops every entry of the type, including duplicates. A type that is not listed leaves the
    // list unchanged.
    list.removeIf([type](const PictureItem& item) { return item.type == type; });
}

QList<int> CertificationRules::kindsOnFile(const QList<UploadPicItem>& items) {
    QList<int> marked;
    for (const UploadPicItem& item : items) {
        // Any other status, including 0, leaves the slot off this list.
        if (item.status == 1 || item.status == 2)
            marked.append(item.type);
    }
    return marked;
}

QString CertificationRules::promisePath(const QString& chosen) {
    // For example, "  letter " becomes "letter.doc", and "a.DOC" becomes "a.DOC.doc" because the
    // suffix test is case-sensitive.
    QString path = chosen.trimmed();
    if (path.isEmpty())
        return path;
    if (!path.endsWith(QLatin1String(".doc"), Qt::CaseSensitive))
        path += QLatin1String(".doc");
    return path;
}

bool CertificationRules::canWriteInto(const QString& folder) {
    // A missing folder fails before any file is tried.
    if (!QDir(folder).exists())
        return false;
    // QTemporaryFile replaces the XXXXXX with a unique part, so the probe never clashes with an
    // existing file. It removes the file when `probe` goes out of scope, and open() succeeds only
    // if a file can be created there.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".tovan-probe-XXXXXX")));
    return probe.open();
}

QString CertificationRules::unwritableFolderText(const QString& folder) {
    // Native separators show the path as the platform writes it, for example with backslashes on
    // Windows.
    return QStringLiteral("无法在所选文件夹中保存承诺书，请选择其他位置：\n") +
           QDir::toNativeSeparators(folder);
}
