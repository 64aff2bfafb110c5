#include "core/LogWriter.h"

#include "core/GlobalValUtil.h"
#include "core/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <unistd.h>

#include <algorithm>

namespace {

const QByteArray kMask = QByteArrayLiteral("******");

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
}

// Whether `word` (lower case) starts at `pos`, in any letter case.
bool matchesAt(const QByteArray& text, qsizetype pos, const char* word, qsizetype length) {
    if (pos + length > text.size())
        return false;
    for (qsizetype i = 0; i < length; ++i) {
        if (lowerAscii(text[pos + i]) != word[i])
            return false;
    }
    return true;
}

// The names whose values never reach a log line: secrets (passwords, tokens) and the personal
// data a registration or profile body carries (real name, ID-card number, phone numbers,
// address). A name matches inside a longer one ("mToken", "cellphone") and may end in digits
// ("telephone2", "phone1"); "mphone1Type" is followed by more letters and stays readable.
struct MaskedName {
    const char* word;
    qsizetype length;
};
constexpr MaskedName kMaskedNames[] = {
    {"password", 8}, {"token", 5}, {"idnumber", 8}, {"truename", 8}, {"phone", 5}, {"addr", 4},
};

// The end of a masked name starting at `pos` (digits after it included), or -1.
qsizetype maskedNameEnd(const QByteArray& text, qsizetype pos) {
    const char lc = lowerAscii(text[pos]);
    for (const MaskedName& name : kMaskedNames) {
        if (lc != name.word[0] || !matchesAt(text, pos, name.word, name.length))
            continue;
        qsizetype end = pos + name.length;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9')
            ++end;
        return end;
    }
    return -1;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

qsizetype skipBlanks(const QByteArray& text, qsizetype pos) {
    while (pos < text.size() && isBlank(text[pos]))
        ++pos;
    return pos;
}

// A double quote at `pos`, plain (") or escaped inside another JSON string (\"). Returns its
// length, 0 when there is none.
qsizetype quoteAt(const QByteArray& text, qsizetype pos, bool escaped) {
    if (!escaped)
        return (pos < text.size() && text[pos] == '"') ? 1 : 0;
    return (pos + 1 < text.size() && text[pos] == '\\' && text[pos + 1] == '"') ? 2 : 0;
}

// The end of a JSON string value starting at `pos` (after its opening quote): the position of
// the closing quote, or the end of the text when the value is cut off. In the escaped form every
// character of the inner JSON is itself escaped once more, so the inner text is decoded on the
// way to tell an inner escaped quote from the closing one.
qsizetype jsonValueEnd(const QByteArray& text, qsizetype pos, bool escaped) {
    const qsizetype size = text.size();
    if (!escaped) {
        while (pos < size) {
            if (text[pos] == '\\') {
                pos += 2;
                continue;
            }
            if (text[pos] == '"')
                return pos;
            ++pos;
        }
        return size;
    }
    bool innerEscape = false;
    while (pos < size) {
        const qsizetype start = pos;
        char decoded = text[pos];
        if (decoded == '\\' && pos + 1 < size) {
            decoded = text[pos + 1];
            pos += 2;
        } else {
            ++pos;
        }
        if (innerEscape) {
            innerEscape = false;
            continue;
        }
        if (decoded == '\\')
            innerEscape = true;
        else if (decoded == '"')
            return start;  // the closing \" (or, cut short, the end of the outer string)
    }
    return size;
}

// The end of the value of a JSON member whose name ends at `pos` (just before the name's closing
// quote), or -1 when no string member follows. `valueStart` receives where the value begins,
// `escapedForm` whether the member is written escaped inside another JSON string.
qsizetype jsonMemberValue(const QByteArray& text, qsizetype pos, qsizetype* valueStart,
                          bool* escapedForm) {
    for (bool escaped : {false, true}) {
        qsizetype p = pos;
        qsizetype quote = quoteAt(text, p, escaped);
        if (!quote)
            continue;
        p = skipBlanks(text, p + quote);
        if (p >= text.size() || text[p] != ':')
            continue;
        p = skipBlanks(text, p + 1);
        quote = quoteAt(text, p, escaped);
        if (!quote)
            continue;
        *valueStart = p + quote;
        *escapedForm = escaped;
        return jsonValueEnd(text, *valueStart, escaped);
    }
    return -1;
}

// How a masked value ends: what a second reading of the masked text takes as its end.
enum class ValueEnd { Form, Json, EscapedJson, Element };

qsizetype valueEndFrom(const QByteArray& text, qsizetype pos, ValueEnd kind) {
    switch (kind) {
        case ValueEnd::Form:
            while (pos < text.size() && text[pos] != '&' && !isBlank(text[pos]))
                ++pos;
            return pos;
        case ValueEnd::Json:
            return jsonValueEnd(text, pos, false);
        case ValueEnd::EscapedJson:
            return jsonValueEnd(text, pos, true);
        case ValueEnd::Element:
            break;
    }
    const qsizetype next = text.indexOf('<', pos);
    return next < 0 ? text.size() : next;
}

// The masked copy of a text, built range by range as the scan finds the values to hide.
//
// The last range ends as the value that began it: once the asterisks stand in for that value's
// start, a second reading takes the value to its own kind of end (the next "&" or blank, closing
// quote, "<"). A value inside that ran past the range's end may have taken that end away; the
// range then reaches on to where the second reading would stop.
class MaskedCopy {
public:
    explicit MaskedCopy(const QByteArray& text) : mText(text) {}

    const QByteArray& text() const { return mText; }

    // True when the scan at `pos` has passed the end of a range that may still have to grow.
    bool rangeEndsBy(qsizetype pos) const { return !mRangeSettled && pos >= mMaskedTo; }

    // Takes the last range on to where a second reading ends its value. False when it grew:
    // names in the part added still have to be scanned.
    bool settle() {
        const qsizetype end = valueEndFrom(mText, mMaskedTo, mRangeEnds);
        if (end > mMaskedTo) {
            mCopied = mMaskedTo = end;
            return false;
        }
        mRangeSettled = true;
        return true;
    }

    // Hides [from, to), a value that ends as `ends` says.
    void mask(qsizetype from, qsizetype to, ValueEnd ends) {
        if (!mRangeSettled && from > mMaskedTo)
            settle();
        // A value masked before may already reach into this one, or end where it starts: the
        // two become one masked range.
        if (mMaskedTo >= 0 && from <= mMaskedTo) {
            if (to > mMaskedTo) {
                mCopied = mMaskedTo = to;
                mRangeSettled = false;
            }
            return;
        }
        if (to <= from)
            return;
        mOut += QByteArrayView(mText.constData() + mCopied, from - mCopied);
        mOut += kMask;
        mCopied = mMaskedTo = to;
        mRangeEnds = ends;
        mRangeSettled = false;
    }

    // The text with its ranges masked, or the text itself when nothing was.
    QByteArray finish(bool* maskedAny) {
        while (!mRangeSettled && !settle()) {
        }
        *maskedAny = !mOut.isNull();
        if (mOut.isNull())
            return mText;
        mOut += QByteArrayView(mText.constData() + mCopied, mText.size() - mCopied);
        return mOut;
    }

private:
    const QByteArray& mText;
    QByteArray mOut;  // stays null until something is masked
    qsizetype mCopied = 0;
    qsizetype mMaskedTo = -1;  // end of the last masked range
    ValueEnd mRangeEnds = ValueEnd::Form;
    bool mRangeSettled = true;
};

// Masks the value of a secret's name at `pos`, written as a form pair or a JSON member, and
// gives where the scan goes on: inside that value, since a name there may own a value that
// reaches past this one's end (a JSON member after a blank), and that value is masked too.
qsizetype maskValueOfName(MaskedCopy& copy, qsizetype pos) {
    const QByteArray& text = copy.text();
    const qsizetype nameEnd = maskedNameEnd(text, pos);
    if (nameEnd < 0)
        return pos + 1;
    if (nameEnd < text.size() && text[nameEnd] == '=') {
        copy.mask(nameEnd + 1, valueEndFrom(text, nameEnd + 1, ValueEnd::Form), ValueEnd::Form);
        return nameEnd + 1;
    }
    qsizetype valueStart = 0;
    bool escaped = false;
    const qsizetype valueEnd = jsonMemberValue(text, nameEnd, &valueStart, &escaped);
    if (valueEnd < 0)
        return nameEnd;
    copy.mask(valueStart, valueEnd, escaped ? ValueEnd::EscapedJson : ValueEnd::Json);
    return std::max(valueStart, nameEnd);
}

bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == ':' || c == '.';
}

// An XMPP authentication element starting at `pos` ('<'): SASL auth and response, and the
// password and digest of the older authentication. Returns the end of its content and sets
// `contentStart`, or -1 for any other markup.
qsizetype authElementContent(const QByteArray& text, qsizetype pos, qsizetype* contentStart) {
    qsizetype nameEnd = pos + 1;
    while (nameEnd < text.size() && isNameChar(text[nameEnd]))
        ++nameEnd;
    QByteArrayView name(text.constData() + pos + 1, nameEnd - pos - 1);
    const qsizetype colon = name.lastIndexOf(':');
    if (colon >= 0)
        name = name.sliced(colon + 1);
    if (name != "auth" && name != "response" && name != "password" && name != "digest")
        return -1;
    const qsizetype close = text.indexOf('>', nameEnd);
    if (close < 0 || text[close - 1] == '/')
        return -1;
    *contentStart = close + 1;
    const qsizetype end = text.indexOf('<', close + 1);
    return end < 0 ? text.size() : end;
}

// The length of the UTF-8 character at `pos` when it is a well-formed one that is not a C1
// control character; 0 when the byte there has to be escaped.
qsizetype printableCharacterAt(const QByteArray& text, qsizetype pos) {
    const uchar lead = uchar(text[pos]);
    if (lead >= 0x20 && lead < 0x7F)
        return 1;
    qsizetype length = 0;
    uchar low = 0x80;  // the range of the second byte
    uchar high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        if (lead == 0xC2)
            low = 0xA0;  // U+0080 to U+009F are control characters
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;  // no overlong forms
        else if (lead == 0xED)
            high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (pos + length > text.size())
        return 0;
    const uchar second = uchar(text[pos + 1]);
    if (second < low || second > high)
        return 0;
    for (qsizetype i = 2; i < length; ++i) {
        if ((uchar(text[pos + i]) & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

bool makePrivateFolder(const QString& dir) {
    if (!QDir().mkpath(dir))
        return false;
    QFile::setPermissions(dir,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}

}  // namespace

LogWriter::LogWriter() = default;

LogWriter::~LogWriter() = default;

void LogWriter::WriteLog(LogLevel level, const QByteArray& tag, const QByteArray& text) {
    // The role is read before the log lock is taken: the member record has a lock of its own,
    // and the log lock must stay the last one any thread takes.
    if (level < LogLevel::Info && !verboseAllowed())
        return;
    const qint64 threadId = ::gettid();
    // Cut before masking: a reply of many megabytes costs no more than its first bytes.
    const QByteArray masked = escapeControls(maskSecrets(cutText(text, MaxLineText)));

    std::lock_guard guard(logLock);
    if (logDir.isEmpty())
        return;
    // One reading of the clock names the file and stamps the line, so a line written at
    // midnight cannot land in the file of the other day.
    const QDateTime time = now();
    const QByteArray path = pathFor(time.date());
    if (path != m_lastPath) {
        removeOldFiles(path);
        m_lastPath = path;
    }
    QFile file(QString::fromUtf8(path));
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Append;
    const QFileDevice::Permissions privateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (!file.open(mode, privateFile)) {
        // The folder may have been removed while the program runs: make it again, once per line.
        if (!makePrivateFolder(QString::fromUtf8(logDir)) || !file.open(mode, privateFile))
            return;
    }
    file.write(formatLine(time, threadId, level, escapeControls(tag), masked));
}

void LogWriter::removeOldFiles(const QByteArray& current) {
    QDir dir(QString::fromUtf8(logDir));
    const QString currentName = QFileInfo(QString::fromUtf8(current)).fileName();
    QFileInfoList others;
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (info.fileName() != currentName && isLogFileName(info.fileName()))
            others.append(info);
    }
    if (others.size() < MaxLogFiles)
        return;
    // Oldest first: by last change, then by name with the counter read as a number, so files
    // of one moment go in the order they were begun.
    const auto counter = [](const QFileInfo& info) {
        return info.fileName().section(QLatin1Char('-'), -1).toLongLong();
    };
    std::sort(others.begin(), others.end(), [&](const QFileInfo& a, const QFileInfo& b) {
        const QDateTime ta = a.lastModified();
        const QDateTime tb = b.lastModified();
        if (ta != tb)
            return ta < tb;
        const QString da = a.fileName().section(QLatin1Char('-'), 0, 0);
        const QString db = b.fileName().section(QLatin1Char('-'), 0, 0);
        return da != db ? da < db : counter(a) < counter(b);
    });
    for (qsizetype i = 0; i + MaxLogFiles - 1 < others.size(); ++i)
        QFile::remove(others.at(i).absoluteFilePath());
}

QByteArray LogWriter::escapeControls(const QByteArray& text) {
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype length = printableCharacterAt(text, pos);
        if (!length)
            break;
        pos += length;
    }
    if (pos == text.size())
        return text;
    QByteArray out = text.left(pos);
    out.reserve(text.size() + 16);
    while (pos < text.size()) {
        const qsizetype length = printableCharacterAt(text, pos);
        if (length) {
            out += QByteArrayView(text.constData() + pos, length);
            pos += length;
            continue;
        }
        const char c = text[pos++];
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else
            out += "\\x" + QByteArray::number(uchar(c), 16).rightJustified(2, '0').toUpper();
    }
    return out;
}

bool LogWriter::isLogFileName(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^log_\\d{4,}_\\d\\d_\\d\\d-\\d+$"));
    return pattern.match(name).hasMatch();
}

QByteArray LogWriter::cutText(const QByteArray& text, qsizetype limit) {
    if (text.size() <= limit)
        return text;
    qsizetype end = std::max<qsizetype>(limit, 0);
    // Back to the start of a character: at most three continuation bytes.
    for (int step = 0; step < 3 && end > 0 && (uchar(text[end]) & 0xC0) == 0x80; ++step)
        --end;
    return text.left(end) + "... (" + QByteArray::number(text.size()) + " bytes in all)";
}

QByteArray LogWriter::GetLogFilePath() {
    std::lock_guard guard(logLock);
    return pathFor(now().date());
}

QByteArray LogWriter::MakeLogFileName() const {
    std::lock_guard guard(logLock);
    return fileNameFor(now().date(), *m_logIndex);
}

QByteArray LogWriter::pathFor(QDate date) {
    QByteArray path = logDir + '/' + fileNameFor(date, *m_logIndex);
    if (GetFileSize(path) > MaxLogFileSize) {
        // At most one step per line; the next file is measured when the next line comes.
        ++*m_logIndex;
        path = logDir + '/' + fileNameFor(date, *m_logIndex);
    }
    return path;
}

QByteArray LogWriter::fileNameFor(QDate date, qint32 counter) {
    QByteArray name = "log_" + QByteArray::number(date.year()) + '_';
    if (date.month() < 10)
        name += '0';
    name += QByteArray::number(date.month()) + '_';
    if (date.day() < 10)
        name += '0';
    name += QByteArray::number(date.day()) + '-' + QByteArray::number(counter);
    return name;
}

void LogWriter::InitLogDir(const QString& dataDir) {
    const QString dir = dataDir + QStringLiteral("/logs");
    makePrivateFolder(dir);
    std::lock_guard guard(logLock);
    logDir = dir.toUtf8();
}

qint64 LogWriter::GetFileSize(const QByteArray& path) {
    const QFileInfo info(QString::fromUtf8(path));
    return info.isFile() ? info.size() : -1;
}

QByteArray LogWriter::levelName(LogLevel level) {
    switch (level) {
        case LogLevel::Trace:
            return QByteArrayLiteral("TRACE");
        case LogLevel::Debug:
            return QByteArrayLiteral("DEBUG");
        case LogLevel::Info:
            return QByteArrayLiteral("INFO");
        case LogLevel::Warn:
            return QByteArrayLiteral("WARN");
        case LogLevel::Error:
            return QByteArrayLiteral("ERROR");
        default:
            return {};
    }
}

QByteArray LogWriter::formatLine(const QDateTime& time, qint64 threadId, LogLevel level,
                                 const QByteArray& tag, const QByteArray& text) {
    const QDate d = time.date();
    const QTime t = time.time();
    QByteArray line;
    line.reserve(48 + tag.size() + text.size());
    line += '[';
    line += QByteArray::number(d.year()) + '/' + QByteArray::number(d.month()) + '/' +
            QByteArray::number(d.day()) + ' ' + QByteArray::number(t.hour()) + ':' +
            QByteArray::number(t.minute()) + ':' + QByteArray::number(t.second()) + ':' +
            QByteArray::number(t.msec());
    line += "] TID: ";
    line += QByteArray::number(threadId);
    line += " [";
    line += levelName(level);
    line += "] ";
    line += tag;
    line += ' ';
    line += text;
    line += '\n';
    return line;
}

QByteArray LogWriter::maskSecrets(const QByteArray& text) {
    // Masking a masked line must change nothing. One pass already takes a masked range on to
    // where a second reading would end its value; what it cannot see (a value that took the ">"
    // of a start tag around it, so that a second reading finds the tag's end further on) the
    // next pass masks. Passes repeat until the line stays as it is: each only adds asterisks,
    // and each that changes the line masks more of it. A line with nothing to mask takes one
    // pass, a masked line usually two.
    bool maskedAny = false;
    QByteArray masked = maskOnce(text, &maskedAny);
    for (int pass = 0; maskedAny && pass < 64; ++pass) {
        QByteArray again = maskOnce(masked, &maskedAny);
        if (again == masked)
            break;
        masked = std::move(again);
    }
    return masked;
}

QByteArray LogWriter::maskOnce(const QByteArray& text, bool* maskedAny) {
    MaskedCopy copy(text);
    const qsizetype size = text.size();
    // An authentication element's content is masked once the scan reaches it: its start tag is
    // scanned like any other text first, as a secret may hide in an attribute.
    qsizetype authStart = -1;
    qsizetype authEnd = -1;
    qsizetype i = 0;
    while (i < size) {
        if (copy.rangeEndsBy(i) && !copy.settle())
            continue;
        if (i >= authStart && authStart >= 0) {
            copy.mask(authStart, authEnd, ValueEnd::Element);
            authStart = -1;
            // The scan goes on inside the content, as inside a form or JSON value: a name there
            // may own a value that runs past the element's end, and that value is masked too.
            continue;
        }
        if (text[i] == '<') {
            qsizetype start = 0;
            const qsizetype end = authStart < 0 ? authElementContent(text, i, &start) : -1;
            if (end >= 0) {
                authStart = start;
                authEnd = end;
            }
            ++i;
            continue;
        }
        i = maskValueOfName(copy, i);
    }
    if (authStart >= 0)
        copy.mask(authStart, authEnd, ValueEnd::Element);
    return copy.finish(maskedAny);
}

void LogWriter::setLogIndexStorage(qint32* storage) {
    std::lock_guard guard(logLock);
    m_logIndex = storage ? storage : &m_ownLogIndex;
}

qint32 LogWriter::logIndex() const {
    std::lock_guard guard(logLock);
    return *m_logIndex;
}

void LogWriter::setLogIndex(qint32 value) {
    std::lock_guard guard(logLock);
    *m_logIndex = value;
}

void LogWriter::setClock(Clock clock) {
    std::lock_guard guard(logLock);
    m_clock = std::move(clock);
}

void LogWriter::setVerboseGate(VerboseGate gate) {
    std::lock_guard guard(logLock);
    m_verboseGate = std::move(gate);
}

bool LogWriter::verboseAllowed() const {
    VerboseGate gate;
    {
        std::lock_guard guard(logLock);
        gate = m_verboseGate;
    }
    if (gate)
        return gate();
    GlobalValUtil* global = GlobalValUtil::instance();
    return global && GlobalValUtil::IsPrivilegedRole(global->CurrentRole());
}

QDateTime LogWriter::now() const {
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}
