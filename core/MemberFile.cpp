/*
 * Writes one member file whole through QSaveFile, moves an unreadable file aside before any save
 * may replace it, and keeps the time of the last failed save so its store can schedule a retry.
 * save() goes through the private write(), which retries keepUnreadableAside while an earlier move
 * failed and then commits the temporary file. The outcome sets or clears mFailedAt and is reported
 * to SaveHealth. Log lines go to the sink given at construction, or to the application log under
 * "Save" when none is given.
 */
#include "core/MemberFile.h"

#include "core/SaveHealth.h"
#include "core/StoreFile.h"
#include "platform/WholeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <utility>

// The tag is captured by value, so the sink stays usable after the caller's array is gone.
MemberFile::LogSink MemberFile::logUnder(const QByteArray& tag) {
    return [tag](LogLevel level, const QString& text) { writeLog(level, tag, text); };
}

MemberFile::MemberFile(QString path, QString what, LogSink log)
    : mPath(std::move(path)), mWhat(std::move(what)), mLog(std::move(log)) {
    if (!mLog)
        mLog = logUnder("Save");
}

KeptAside::Result MemberFile::keepUnreadableAside(QString* keptAs) {
    if (mPath.isEmpty())
        return KeptAside::Result::Missing;
    QString aside;
    const KeptAside::Result result = KeptAside::keep(mPath, &aside);
    // The flag becomes true only on Failed; its old value tells whether the attempt before also
    // failed, so the error below is logged once per run of failures, not before every save.
    const bool refusedBefore =
        std::exchange(mUnreadableInPlace, result == KeptAside::Result::Failed);
    switch (result) {
        case KeptAside::Result::Kept:
            mLog(LogLevel::Warn,
                 QStringLiteral("unusable ") + mWhat + QStringLiteral(" kept as ") + aside);
            SaveHealth::tellKeptAside(aside);
            break;
        case KeptAside::Result::Removed:
            mLog(LogLevel::Warn,
                 QStringLiteral("empty ") + mWhat + QStringLiteral(" removed: ") + mPath);
            break;
        case KeptAside::Result::Missing:
            break;
        case KeptAside::Result::Failed:
            // Tried again before each save: said once.
            if (!refusedBefore)
                mLog(LogLevel::Error, QStringLiteral("unusable ") + mWhat +
                                          QStringLiteral(" cannot be kept aside, it is not "
                                                         "written over: ") +
                                          mPath);
            break;
    }
    if (keptAs)
        *keptAs = aside;
    return result;
}

MemberFile::Saved MemberFile::save(const std::function<bool(QIODevice&)>& write, QString* reason) {
    QString why;
    if (mPath.isEmpty()) {
        if (reason)
            *reason = QStringLiteral("no file");
        return Saved::NotOpened;
    }
    // lastSaveFailed still reports the previous save here, because write() never touches
    // mFailedAt; a success after failures logs one recovery line.
    const Saved saved = this->write(write, why);
    const bool failedBefore = lastSaveFailed();
    if (saved == Saved::Written) {
        if (failedBefore)
            mLog(LogLevel::Info, mWhat + QStringLiteral(" written again: ") + mPath);
        mFailedAt.reset();
    } else {
        // Tried again and again while the disk stays bad: the first failure is the news.
        logSaveFailure(saved, why, failedBefore);
        mFailedAt = std::chrono::steady_clock::now();
    }
    // Told on success too, so SaveHealth learns when a failing file has recovered.
    SaveHealth::tell(mPath, saved == Saved::Written);
    if (reason)
        *reason = why;
    return saved;
}

MemberFile::Saved MemberFile::save(const QByteArray& bytes, QString* reason) {
    // The write counts as done only when every byte was accepted; a short write gives NotWritten.
    return save([&bytes](QIODevice& file) { return file.write(bytes) == bytes.size(); }, reason);
}

QJsonArray MemberFile::readMembers(qint64 maxBytes) {
    const StoreFile::Contents contents = StoreFile::readMembers(mPath, maxBytes);
    if (contents.status == StoreFile::Status::Unreadable) {
        // Not ours to overwrite unseen: kept aside, and the store starts empty.
        keepUnreadableAside();
        return {};
    }
    return contents.members;
}

bool MemberFile::saveMembers(const QJsonArray& members) {
    return save(QJsonDocument(QJsonObject{{"members", members}}).toJson(QJsonDocument::Compact)) ==
           Saved::Written;
}

std::optional<std::chrono::milliseconds> MemberFile::untilRetry() const {
    if (!mFailedAt)
        return std::nullopt;
    // A failure at t with mRetryMs 10000 is due at t+10 s: asked at t+4 s this gives 6000 ms,
    // asked at t+12 s the clamp below gives zero.
    const auto due = *mFailedAt + std::chrono::milliseconds(mRetryMs);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        due - std::chrono::steady_clock::now());
    return std::max(left, std::chrono::milliseconds::zero());
}

MemberFile::Saved MemberFile::write(const std::function<bool(QIODevice&)>& write, QString& reason) {
    if (mUnreadableInPlace) {
        keepUnreadableAside();
        if (mUnreadableInPlace) {
            reason = QStringLiteral("an unreadable file that cannot be kept aside is there");
            return Saved::UnreadableInPlace;
        }
    }
    QSaveFile file(mPath);
    if (!file.open(QIODevice::WriteOnly)) {
        reason = file.errorString();
        return Saved::NotOpened;
    }
    // The member's own data: readable by the member alone.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    if (!write(file)) {
        reason = file.errorString();
        // After cancelWriting(), commit() does not replace the target; it closes the device and
        // discards the temporary file.
        file.cancelWriting();  // the temporary file goes; the old file stays
        file.commit();
        return Saved::NotWritten;
    }
    // The last bytes sit in the file's buffer until here: a full disk shows only now.
    return WholeFile::commit(file, &reason) ? Saved::Written : Saved::NotWritten;
}

void MemberFile::logSaveFailure(Saved saved, const QString& reason, bool again) const {
    QString text = mWhat + QStringLiteral(" not saved (") + reason;
    if (saved == Saved::UnreadableInPlace)
        text += QStringLiteral("), it is not written over: ");
    // A failed save never replaces the file, so one found there now is the previous one.
    else if (QFileInfo(mPath).isFile())
        text += QStringLiteral("); the previous file is kept: ");
    else
        text += QStringLiteral("); there is no previous file: ");
    // The first failure of a run is an Error; repeats are Debug, which the log writes only while
    // verbose lines are allowed, so a disk that stays bad leaves one error.
    mLog(again ? LogLevel::Debug : LogLevel::Error, text + mPath);
}
