/*
 * Implements the process-wide state's singleton creation and its keyword rules. SetKeys splits the
 * search text with SplitKeyText, inserts the groups in CompareKeys order while dropping
 * duplicates, and keeps a parallel lower-cased KeyForm list. BuildKeysParam must follow SetKeys
 * before GetKeysParam returns anything, because SetKeys empties the parameter. FindKeyPositions,
 * MatchKeys and the user-id calls read that state under mKeyLock.
 */
#include "core/GlobalValUtil.h"

#include <QLatin1Char>

#include "core/Constants.h"
#include "core/FormEncoding.h"

namespace {

// Limits SetKeys checks only after it has stored the groups.
constexpr int kMaxKeyGroups = 8;
constexpr int kMaxKeyLength = 11;

// Space and the control characters; NUL is not needed here because SplitKeyText cuts the text at
// its first NUL.
bool isBlankOrControl(QChar c) {
    return c.unicode() >= 0x0001 && c.unicode() <= 0x0020;
}

}  // namespace

std::atomic<GlobalValUtil*> GlobalValUtil::sInstance{nullptr};

GlobalValUtil::GlobalValUtil() = default;

GlobalValUtil* GlobalValUtil::instance() {
    // Acquire pairs with the acq_rel exchange in createInstance, so a thread that sees the pointer
    // also sees the finished object.
    return sInstance.load(std::memory_order_acquire);
}

GlobalValUtil* GlobalValUtil::createInstance() {
    if (GlobalValUtil* existing = instance())
        return existing;
    auto* created = new GlobalValUtil;
    GlobalValUtil* expected = nullptr;
    // When two threads race, the loser deletes its own object; the failed exchange has put the
    // winner's pointer into expected, which is returned.
    if (!sInstance.compare_exchange_strong(expected, created, std::memory_order_acq_rel)) {
        delete created;
        return expected;
    }
    return created;
}

void GlobalValUtil::NoteMessageId(qint32 id) {
    // Keeps the largest id seen: on failure compare_exchange_weak reloads known, and the loop ends
    // once the id is not greater or the store succeeded.
    qint32 known = mNewestMessageId.load();
    while (id > known && !mNewestMessageId.compare_exchange_weak(known, id)) {
    }
}

QString GlobalValUtil::PopPushText() {
    return mPushQueue.Pop();
}

bool GlobalValUtil::CheckForbiddenChars(QStringView text) {
    for (const QChar c : text) {
        // Empty text has no forbidden character and so passes.
        if (Const::kForbiddenPunctuation.contains(c))
            return false;
    }
    return true;
}

// The delimited-text rule with "," as delimiter and "\"" as quote, not strict. A NUL ends the
// text, as it ends the character string the rule was made for.
QStringList GlobalValUtil::SplitKeyText(QStringView text) {
    if (const qsizetype nul = text.indexOf(QChar(0)); nul >= 0)
        text = text.left(nul);

    QStringList groups;
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto skipBlanks = [&] {
        while (i < n && isBlankOrControl(text[i]))
            ++i;
    };

    // Trace of ` a, "b""c" ,`: "a" is read up to the comma; the quoted group gives b"c; the final
    // comma, the last character, adds an empty group.
    skipBlanks();
    while (i < n) {
        QString group;
        if (text[i] == QLatin1Char('"')) {
            // Quoted group: up to the next single quote; a doubled quote stands for one. An
            // unterminated group takes the rest of the text.
            ++i;
            while (i < n) {
                if (text[i] == QLatin1Char('"')) {
                    if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                        group.append(QLatin1Char('"'));
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                group.append(text[i]);
                ++i;
            }
        } else {
            const qsizetype start = i;
            // An unquoted group ends at a blank, a control character or a comma, so "a b" gives
            // the two groups "a" and "b".
            while (i < n && text[i].unicode() > 0x0020 && text[i] != QLatin1Char(','))
                ++i;
            group = text.mid(start, i - start).toString();
        }
        groups.append(group);
        skipBlanks();
        if (i < n && text[i] == QLatin1Char(',')) {
            if (i + 1 == n)
                groups.append(QString());  // a comma that ends the text adds an empty group
            ++i;
            skipBlanks();
        }
    }
    return groups;
}

// Case-insensitive order in the user's locale; keywords that differ only in case are equal.
int GlobalValUtil::CompareKeys(const QString& a, const QString& b) {
    // Lower-casing first makes case-only differences compare 0, which SetKeys treats as
    // duplicates.
    const QString la = a.toLower();
    const QString lb = b.toLower();
    if (la == lb)
        return 0;
    if (const int c = QString::localeAwareCompare(la, lb); c != 0)
        return c;
    // A tie-break in code-unit order keeps the order strict, so the binary search in SetKeys stays
    // consistent.
    return la < lb ? -1 : 1;  // the collation calls them equal; keep both, in code-unit order
}

bool GlobalValUtil::SetKeys(const QString& text) {
    QString source = text;
    // Blanks separate groups, so "甲，乙" gives two groups.
    source.replace(QChar(0xFF0C), QStringLiteral("  "));  // full-width comma separates too
    const QStringList groups = SplitKeyText(source);

    std::lock_guard guard(mKeyLock);
    mKeyList.clear();
    mKeyForms.clear();
    // The parameter is emptied so a stale one is not sent; BuildKeysParam rebuilds it.
    mKeysParam.clear();
    for (const QString& group : groups) {
        // Sorted insert; a group equal to one already in the list is dropped.
        qsizetype lo = 0;
        qsizetype hi = mKeyList.size();
        bool duplicate = false;
        while (lo < hi) {
            const qsizetype mid = (lo + hi) / 2;
            const int c = CompareKeys(mKeyList[mid], group);
            if (c == 0) {
                duplicate = true;
                break;
            }
            if (c < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (duplicate)
            continue;
        mKeyList.insert(lo, group);
        mKeyForms.insert(lo, KeyForm{group.toLower(), IsNumberKey(group)});
    }

    if (mKeyList.size() > kMaxKeyGroups)
        return false;
    for (const QString& key : std::as_const(mKeyList)) {
        if (key.size() > kMaxKeyLength)
            return false;
    }
    return true;
}

void GlobalValUtil::BuildKeysParam() {
    std::lock_guard guard(mKeyLock);
    QString param;
    for (qsizetype i = 0; i < mKeyList.size(); ++i) {
        param += QLatin1Char('&');
        // Indices follow the sorted list order.
        param += FormEncoding::pair(QStringLiteral("keys[%1]").arg(i), mKeyList[i]);
    }
    if (!param.isEmpty())
        mKeysParam = param;
}

QString GlobalValUtil::GetKeysParam() const {
    std::lock_guard guard(mKeyLock);
    return mKeysParam;
}

void GlobalValUtil::FindKeyPositions(const QString& lowerText, QList<SearchKey>& list) const {
    std::lock_guard guard(mKeyLock);
    for (const KeyForm& form : mKeyForms) {
        if (form.lower.isEmpty())
            continue;  // an empty keyword is never found
        // A case-sensitive search on the lower-cased forms; the caller must lower-case the text.
        const qsizetype at = lowerText.indexOf(form.lower);
        if (at < 0)
            continue;
        // Positions are 1-based with an inclusive end: "ab" at index 3 gives start 4 and end 5.
        const auto startPos = qint32(at + 1);
        list.append(SearchKey{startPos, qint32(startPos + form.lower.size() - 1), form.lower});
    }
}

bool GlobalValUtil::IsNumberKey(QStringView keyword) {
    // The length test counts leading blanks and the sign too.
    if (keyword.size() < 5 || keyword.size() > 12)
        return false;

    // The integer conversion: blanks in front, an optional sign, then decimal digits, or
    // hexadecimal digits after "$" or "0x".
    qsizetype i = 0;
    const qsizetype n = keyword.size();
    while (i < n && keyword[i] == QLatin1Char(' '))
        ++i;
    if (i < n && (keyword[i] == QLatin1Char('-') || keyword[i] == QLatin1Char('+')))
        ++i;
    int base = 10;
    if (i < n && keyword[i] == QLatin1Char('$')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && keyword[i] == QLatin1Char('0') &&
               (keyword[i + 1] == QLatin1Char('x') || keyword[i + 1] == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    // A sign or prefix without digits, as in "   +$", is refused.
    if (i == n)
        return false;
    for (; i < n; ++i) {
        const char16_t c = keyword[i].unicode();
        const bool digit = c >= u'0' && c <= u'9';
        const bool hexLetter = (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (!digit && !(base == 16 && hexLetter))
            return false;
    }
    // At most 12 characters: no decimal or hexadecimal value here can overflow 64 bits.
    return true;
}

bool GlobalValUtil::MatchKeys(const QString& text, qint32 mode) const {
    if (mode != 1 && mode != 2)
        return false;
    const QString lowerText = text.toLower();

    std::lock_guard guard(mKeyLock);
    bool anyLookedFor = false;
    for (const KeyForm& form : mKeyForms) {
        // With only number keywords, anyLookedFor stays false, so both modes return false.
        if (form.isNumber)
            continue;
        anyLookedFor = true;
        const bool found = !form.lower.isEmpty() && lowerText.contains(form.lower);
        if (mode == 1 && found)
            return true;
        if (mode == 2 && !found)
            return false;
    }
    return mode == 2 && anyLookedFor;
}

bool GlobalValUtil::ContainsId(qint32 id) const {
    std::lock_guard guard(mKeyLock);
    return mSearchUserIds.contains(id);
}

qint32 GlobalValUtil::GetPublishKindRule() const {
    const auto [role, usertype] =
        mUserInfo.read([](const userinfo_tag& u) { return std::pair(u.role, u.usertype); });
    // Role 3 or 9 gives 0 before usertype is checked; otherwise usertype up to 3 gives 1, 4 to 20
    // gives 0, 21 to 29 gives 2, and 30 or more gives 0.
    if (IsPrivilegedRole(role) || role == 9)
        return 0;
    if (usertype <= 3)
        return 1;
    if (usertype <= 20)
        return 0;
    if (usertype >= 30)
        return 0;
    return 2;
}

QStringList GlobalValUtil::KeyList() const {
    std::lock_guard guard(mKeyLock);
    return mKeyList;
}

void GlobalValUtil::ClearSearchUserIds() {
    std::lock_guard guard(mKeyLock);
    mSearchUserIds.clear();
}

void GlobalValUtil::SetSearchUserIds(const QList<qint32>& ids) {
    std::lock_guard guard(mKeyLock);
    mSearchUserIds = ids;
}

QList<qint32> GlobalValUtil::SearchUserIds() const {
    std::lock_guard guard(mKeyLock);
    return mSearchUserIds;
}

qint32 GlobalValUtil::CurrentRole() const {
    return mUserInfo.read([](const userinfo_tag& u) { return u.role; });
}
