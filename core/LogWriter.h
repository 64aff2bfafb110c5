#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

#include "core/Log.h"

#include <functional>
#include <mutex>

// The program's one diagnostic log. Every line goes to "log_<y>_<mm>_<dd>-<n>" in the log folder,
// where n is the stored file counter: a file that has grown past 5 MiB is left behind for the
// next counter value, and the counter is not reset when the date changes. Lines are UTF-8 and end
// with a line feed. TRACE and DEBUG lines are written only while the logged-in member has the
// privileged role. Passwords, tokens and personal data (real name, ID-card number, phones,
// address) are masked. Any thread may write; one lock serialises the lines and the counter.
//
// Nothing a service or a peer sends can fill the disk: a line's text is cut to MaxLineText
// bytes, control bytes and bytes that are not UTF-8 are escaped (one entry stays one line), and
// the folder keeps at most MaxLogFiles log files, the oldest removed whenever a file is begun.
class LogWriter {
public:
    // A file larger than this is full; one of exactly this size is still appended to.
    static constexpr qint64 MaxLogFileSize = 5242880;
    // A text longer than this is cut, with its whole length said at the end.
    static constexpr qsizetype MaxLineText = 8192;
    // Log files the folder keeps, the one being written included.
    static constexpr int MaxLogFiles = 10;

    // The current local time; replaceable for tests.
    using Clock = std::function<QDateTime()>;
    // Whether TRACE and DEBUG lines are written now; by default the logged-in member's role is
    // asked. Replaceable for tests.
    using VerboseGate = std::function<bool()>;

    LogWriter();
    virtual ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    // Appends one line. Never fails towards the caller: a line that cannot be written is lost.
    void WriteLog(LogLevel level, const QByteArray& tag, const QByteArray& text);

    // The file the next line goes to; steps the counter when the current file is full.
    QByteArray GetLogFilePath();
    // The file name for today and the current counter.
    QByteArray MakeLogFileName() const;
    // Sets the log folder to dataDir + "/logs" and creates it (private to the member). A folder
    // removed later is made again when the next line cannot be opened.
    void InitLogDir(const QString& dataDir);

    // Size in bytes of the file, or -1 when it cannot be read.
    static qint64 GetFileSize(const QByteArray& path);

    // "TRACE" ... "ERROR", empty for a value outside the level type.
    static QByteArray levelName(LogLevel level);
    // The text with the values of password and token parameters (form text), of "password" and
    // "token" string members (JSON text, also escaped inside another JSON string) and the
    // contents of XMPP authentication elements replaced by six asterisks. Names ending in
    // "password" or "token" count too, in any letter case; blanks around ":" are allowed.
    // Masking a masked text changes nothing.
    static QByteArray maskSecrets(const QByteArray& text);
    // The text cut back to at most `limit` bytes, never inside a UTF-8 character, followed by
    // its whole length ("... (52428800 bytes in all)"); a text within the limit as it is.
    static QByteArray cutText(const QByteArray& text, qsizetype limit);
    // The text with control bytes (C0, DEL and the C1 characters) and bytes that are not part
    // of a UTF-8 character written as escapes: "\n", "\r", "\t", else "\xNN".
    static QByteArray escapeControls(const QByteArray& text);
    // Whether `name` is the name of a log file ("log_2021_04_23-0").
    static bool isLogFileName(const QString& name);

    // One whole line, without masking or escaping.
    static QByteArray formatLine(const QDateTime& time, qint64 threadId, LogLevel level,
                                 const QByteArray& tag, const QByteArray& text);
    static QByteArray fileNameFor(QDate date, qint32 counter);

    // The counter is the setting "LogIndex", which the settings store owns; until a storage is
    // given, the writer keeps its own. Reading and changing it goes through the log lock.
    void setLogIndexStorage(qint32* storage);
    qint32 logIndex() const;
    void setLogIndex(qint32 value);

    void setClock(Clock clock);
    void setVerboseGate(VerboseGate gate);

    // The log folder (UTF-8), without a trailing separator; empty until InitLogDir.
    QByteArray logDir;

protected:
    // Serialises every line and every change of the counter.
    mutable std::mutex logLock;

private:
    // One scan over the text; maskSecrets repeats it until the text stays as it is.
    // `maskedAny` tells whether the scan masked anything at all.
    static QByteArray maskOnce(const QByteArray& text, bool* maskedAny);
    bool verboseAllowed() const;
    QDateTime now() const;
    QByteArray pathFor(QDate date);
    // Removes the oldest log files but `current` until at most MaxLogFiles remain with it
    // (the lock is held).
    void removeOldFiles(const QByteArray& current);

    QByteArray m_lastPath;  // the file the last line went to
    qint32 m_ownLogIndex = 0;
    qint32* m_logIndex = &m_ownLogIndex;
    Clock m_clock;
    VerboseGate m_verboseGate;
};
