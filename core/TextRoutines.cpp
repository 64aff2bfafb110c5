/*
 * Implements the text helpers, with the normalisers built on shared PCRE2 patterns that are
 * compiled once on first use and JIT-compiled when possible. Pattern::replaceAll edits a copy of
 * the text while scanning it, so later searches see earlier replacements. NormalizeText chains
 * four patterns in a fixed order. ParseFoundAccounts alone writes shared state, and it publishes
 * what it read on every exit.
 */
#include "core/TextRoutines.h"

#include "core/Constants.h"
#include "core/JsonText.h"
#include "platform/UrlOpener.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

// Selects PCRE2's 16-bit library to match QString's UTF-16 storage; it must be defined before the
// header.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

namespace {

// One fixed pattern, compiled once and shared by all threads (a compiled pattern is read-only;
// every match gets its own match data).
class Pattern {
public:
    Pattern(const char16_t* pattern, bool multiLine) {
        pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
        pcre2_set_newline(context, PCRE2_NEWLINE_ANY);
        // Invalid UTF-16 (a lone surrogate) never matches instead of failing the whole match.
        uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
        // Multi-line makes ^ and $ match at each line; the blank-collapsing and escaping patterns
        // are compiled without it.
        if (multiLine)
            options |= PCRE2_MULTILINE;
        int error = 0;
        PCRE2_SIZE offset = 0;
        mCode = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED, options,
                              &error, &offset, context);
        pcre2_compile_context_free(context);
        // After a compile error mCode stays null and replaceAll returns every text unchanged.
        if (mCode)
            pcre2_jit_compile(mCode, PCRE2_JIT_COMPLETE);  // an interpreter fallback is fine
    }
    ~Pattern() { pcre2_code_free(mCode); }
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;

    // Global replacement with the scan rule of the class comment. `nonEmptyOnly`: an empty match
    // is never taken.
    QString replaceAll(const QString& text, const QString& replacement, bool nonEmptyOnly) const {
        if (!mCode || text.isEmpty())
            return text;
        pcre2_match_data* match = pcre2_match_data_create_from_pattern(mCode, nullptr);
        const uint32_t options = nonEmptyOnly ? PCRE2_NOTEMPTY : 0;
        QString s = text;
        qsizetype pos = 0;
        while (pos < s.size()) {
            const int rc =
                pcre2_match(mCode, reinterpret_cast<PCRE2_SPTR>(s.utf16()), PCRE2_SIZE(s.size()),
                            PCRE2_SIZE(pos), options, match, nullptr);
            // No match, or a matching error, ends the scan, keeping the replacements made so far.
            if (rc < 0)
                break;
            const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match);
            const qsizetype start = qsizetype(ovector[0]);
            const qsizetype end = qsizetype(ovector[1]);
            if (start != end || !replacement.isEmpty())
                s.replace(start, end - start, replacement);
            // Resume right behind the inserted text: replacing three blanks at 4-7 with one
            // resumes at 5.
            pos = start + replacement.size();
            // After an empty match step one code point on, both units of a surrogate pair; at the
            // end ++pos passes the size and stops the loop.
            if (start == end && pos < s.size())
                pos += (s.at(pos).isHighSurrogate() && pos + 1 < s.size() &&
                        s.at(pos + 1).isLowSurrogate())
                           ? 2
                           : 1;
            else if (start == end)
                ++pos;
        }
        pcre2_match_data_free(match);
        return s;
    }

private:
    pcre2_code* mCode = nullptr;
};

const Pattern& trimLineBlanksPattern() {
    static const Pattern pattern(u"(^ +)|( +$)", true);
    return pattern;
}

const Pattern& stripLineStartSpacePattern() {
    static const Pattern pattern(u"^(\\s*)\\r?\\n?", true);
    return pattern;
}

const Pattern& collapseBlanksPattern() {
    static const Pattern pattern(u" +", false);
    return pattern;
}

const Pattern& lineBreaksToBlanksPattern() {
    static const Pattern pattern(u"$\\r?\\n?", true);
    return pattern;
}

const Pattern& escapeLineBreaksPattern() {
    // A literal carriage return and line feed inside the pattern.
    static const Pattern pattern(u"(\r)*\n", false);
    return pattern;
}

}  // namespace

bool TextRoutines::IsEmptyOrNull(const QString& text) {
    return text.isEmpty() || text.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0;
}

QString TextRoutines::FormatCellphone(const QString& text) {
    if (IsEmptyOrNull(text))
        return QString();
    // E.g. "01234567890" becomes "012 3456 7890".
    if (text.size() == 11)
        return text.left(3) + u' ' + text.mid(3, 4) + u' ' + text.mid(7, 4);
    return text;
}

QString TextRoutines::FormatTelephone(const QString& text) {
    if (IsEmptyOrNull(text))
        return QString();
    // E.g. "12345678" becomes "1234 5678".
    if (text.size() == 8)
        return text.left(4) + u' ' + text.mid(4, 4);
    return text;
}

QString TextRoutines::FormatPhoneWithShift(const QString& text, qint32 shift) {
    // Any other shift, 0 and negatives included, gets the all-day label.
    const QString& label = shift == 2   ? Const::kShiftDay
                           : shift == 3 ? Const::kShiftNight
                                        : Const::kShiftAllDay;
    return FormatCellphone(text) + label;
}

bool TextRoutines::OpenUrl(const QString& text) {
    // The service gives addresses without a scheme.
    if (!IsEmptyOrNull(text))
        UrlOpener::openUrl(QStringLiteral("http://") + text);
    return true;
}

void TextRoutines::SplitPermissionBits(qint32 mask, PermissionFlags& flags) {
    // Entry n takes bit 8 - n: mask 0xA0 sets entries 1 and 3 (bits 7 and 5) and clears 2 and 4-8;
    // entry 0 is left alone.
    for (int entry = 1; entry <= 8; ++entry)
        flags[entry] = (mask & (0x80 >> (entry - 1))) != 0;
}

bool TextRoutines::ParseFoundAccounts(const QString& reply) {
    QList<Account> accounts;
    // Every return goes through finish, so foundAccounts is replaced even on failure, by the
    // accounts appended before it.
    const auto finish = [&](bool ok) {
        foundAccounts.set(accounts);
        return ok;
    };
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(reply.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return finish(false);
    const QJsonValue data = document.object().value(Const::kReplyData);
    if (!data.isArray())
        return finish(false);
    for (const QJsonValue& element : data.toArray()) {
        // A non-object element yields an empty object, whose missing fields end the parse.
        const QJsonObject object = element.toObject();
        Account account;
        const QJsonValue userName = object.value(QStringLiteral("username"));
        const QJsonValue password = object.value(QStringLiteral("password"));
        if (!JsonText::int32Value(object.value(QStringLiteral("id")), account.id) ||
            userName.isUndefined() || password.isUndefined())
            return finish(false);
        account.username = JsonText::text(userName);
        account.password = JsonText::text(password);
        accounts.append(account);
    }
    return finish(true);
}

QString TextRoutines::GetMsgTypeName(qint32 type) {
    switch (type) {
        case 1:
            return QStringLiteral(u"\u62FC\u7BB1");  // 拼箱
        case 2:
            return QStringLiteral(u"\u6563\u8D27");  // 散货
        case 3:
            return QStringLiteral(u"\u94C1\u8DEF");  // 铁路
        case 4:
            return QStringLiteral(u"\u8F66\u8058");  // 车聘
        case 10:
            return QStringLiteral(u"\u98DE\u7BB1");  // 飞箱
        default:
            return QString();
    }
}

// Kind 1 has no icon of its own and shares 0 with unknown kinds.
qint32 TextRoutines::MsgTypeToIndex(qint32 type) {
    switch (type) {
        case 2:
            return 1;
        case 3:
            return 11;
        case 4:
            return 12;
        case 10:
            return 9;
        default:
            return 0;
    }
}

QString TextRoutines::NormalizeText(const QString& text) {
    // Blanks are collapsed before line breaks become two blanks, so each break keeps both.
    return LineBreaksToBlanks(NormalizeTextKeepLines(text));
}

QString TextRoutines::NormalizeTextKeepLines(const QString& text) {
    return CollapseBlanks(StripLineStartSpace(TrimLineBlanks(text)));
}

QString TextRoutines::EscapeLineBreaks(const QString& text) {
    // E.g. "a\r\r\nb" becomes a, backslash, n, b, both CRs going with the LF; a CR without an LF
    // stays.
    return escapeLineBreaksPattern().replaceAll(text, QStringLiteral("\\n"), true);
}

QString TextRoutines::TrimLineBlanks(const QString& text) {
    // Only U+0020 blanks count, not tabs: " a \n b " becomes "a\nb".
    return trimLineBlanksPattern().replaceAll(text, QString(), false);
}

QString TextRoutines::StripLineStartSpace(const QString& text) {
    // E.g. "  x\n\n  y" becomes "x\ny": the indentation goes first, then the match at the empty
    // line takes its break and the next indentation.
    return stripLineStartSpacePattern().replaceAll(text, QString(), false);
}

QString TextRoutines::CollapseBlanks(const QString& text) {
    return collapseBlanksPattern().replaceAll(text, QStringLiteral(" "), true);
}

QString TextRoutines::LineBreaksToBlanks(const QString& text) {
    // E.g. "a\nb" becomes "a  b  ": the break is replaced, then the empty match at the new end
    // appends the last pair.
    return lineBreaksToBlanksPattern().replaceAll(text, QStringLiteral("  "), false);
}
