#include "gui/publish/PublishDraft.h"

#include "core/DraftStore.h"
#include "core/GlobalValUtil.h"
#include "core/MiscUtil.h"
#include "gui/publish/PublishRules.h"

namespace PublishDraft {

QString member() {
    const GlobalValUtil* global = GlobalValUtil::instance();
    const MiscUtil* util = MiscUtil::instance();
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

void published(const QString& sent) {
    if (sameText(text(), sent))
        keep(QString());
}

bool sameText(const QString& memoText, const QString& sent) {
    return !sent.isEmpty() &&
           PublishRules::collapseLineBreaks(PublishRules::prepareContent(memoText)) == sent;
}

}  // namespace PublishDraft
