/*
 * Keeps the member's publish draft in the shared draft store and trims the published part from it
 * once a publication is confirmed, comparing texts in the form they went out.
 */
#include "gui/publish/PublishDraft.h"

#include "core/DraftStore.h"
#include "core/GlobalValUtil.h"
#include "core/MiscUtil.h"
#include "gui/publish/PublishRules.h"

namespace PublishDraft {

QString member() {
    const GlobalValUtil* global = GlobalValUtil::instance();
    const MiscUtil* util = MiscUtil::instance();
    // With no global state, no utility instance or no logged-in user id, the name is empty.
    if (!global || !util || global->mUserInfo.get().userid == 0)
        return {};
    return util->localUserInfo.username;
}

QString text() {
    return DraftStore::shared().publishDraft(member());
}

void keep(const QString& text) {
    DraftStore::shared().setPublishDraft(member(), text.trimmed().isEmpty() ? QString() : text);
}

void published(const QString& sent, const QString& memo) {
    const QString kept = text();
    // Example: the memo held "abc" at 发布, the draft is now "abc def" and "abc" was sent: part is 3
    // and " def" stays. A part of 0 leaves the draft as it is.
    if (const qsizetype part = publishedPart(kept, memo, sent); part > 0)
        keep(kept.mid(part));
}

qsizetype publishedPart(const QString& text, const QString& memo, const QString& sent) {
    if (sameText(text, sent))
        return text.size();
    // Only a text that still begins with the memo of "发布" was typed on after it.
    if (!memo.trimmed().isEmpty() && text.startsWith(memo) && sameText(memo, sent))
        return memo.size();
    return 0;
}

bool sameText(const QString& memoText, const QString& sent) {
    return !sent.isEmpty() &&
           PublishRules::collapseLineBreaks(PublishRules::prepareContent(memoText)) == sent;
}

}  // namespace PublishDraft
