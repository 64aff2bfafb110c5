#include "core/MemberFile.h"

#include "core/SaveHealth.h"
#include "platform/WholeFile.h"

#include <QFile>
#include <QSaveFile>

#include <utility>

MemberFile::MemberFile(QString path) : mPath(std::move(path)) {}

KeptAside::Result MemberFile::keepUnreadableAside(QString* keptAs) {
    if (mPath.isEmpty())
        return KeptAside::Result::Missing;
    const KeptAside::Result result = KeptAside::keep(mPath, keptAs);
    mUnreadableInPlace = result == KeptAside::Result::Failed;
    return result;
}

MemberFile::Saved MemberFile::save(const std::function<bool(QIODevice&)>& write, QString* reason) {
    if (mPath.isEmpty()) {
        if (reason)
            *reason = QStringLiteral("no file");
        return Saved::NotOpened;
    }
    const auto told = [this](Saved saved) {
        SaveHealth::tell(mPath, saved == Saved::Written);
        return saved;
    };
    if (mUnreadableInPlace) {
        keepUnreadableAside();
        if (mUnreadableInPlace) {
            if (reason)
                *reason = QStringLiteral("an unreadable file that cannot be kept aside is there");
            return told(Saved::UnreadableInPlace);
        }
    }
    QSaveFile file(mPath);
    if (!file.open(QIODevice::WriteOnly)) {
        if (reason)
            *reason = file.errorString();
        return told(Saved::NotOpened);
    }
    // The member's own data: readable by the member alone.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    if (!write(file)) {
        if (reason)
            *reason = file.errorString();
        file.cancelWriting();  // the temporary file goes; the old file stays
        file.commit();
        return told(Saved::NotWritten);
    }
    // The last bytes sit in the file's buffer until here: a full disk shows only now.
    return told(WholeFile::commit(file, reason) ? Saved::Written : Saved::NotWritten);
}

MemberFile::Saved MemberFile::save(const QByteArray& bytes, QString* reason) {
    return save([&bytes](QIODevice& file) { return file.write(bytes) == bytes.size(); }, reason);
}
