#include "gui/publish/PublishHooks.h"

#include "core/GlobalValUtil.h"
#include "gui/main/DialogHooks.h"
#include "gui/main/TfrmClientMain.h"
#include "gui/publish/TfrmShowInfo.h"
#include "gui/publish/TfrmUpload.h"
#include "webapi/BufQueue.h"

#include <mutex>

namespace {

// The selected message: the board's copy when it hands one over, otherwise the row with the
// selected id in the list view or the search view.
std::optional<postinfo2_tag> selectedMessage() {
    if (const auto& selected = DialogHooks::instance().selectedPost)
        return selected();
    const GlobalValUtil* state = GlobalValUtil::instance();
    if (!state || state->mSelectedPostId < 0 || !frmClientMain || !frmClientMain->mDataAdapter)
        return std::nullopt;
    for (const BufQueue* view :
         {&frmClientMain->mDataAdapter->mListView, &frmClientMain->mDataAdapter->mSearchView}) {
        if (std::optional<postinfo2_tag> row = findRowById(*view, state->mSelectedPostId))
            return row;
    }
    return std::nullopt;
}

}  // namespace

std::optional<postinfo2_tag> findRowById(const BufQueue& view, qint32 id) {
    std::lock_guard guard(view.lock);
    for (qint32 i = 0; i < view.realCount; ++i) {
        const postinfo2_tag* row = view.rowAt(i);
        if (row && row->id == id)
            return *row;
    }
    return std::nullopt;
}

void installPublishHooks() {
    DialogHooks& hooks = DialogHooks::instance();
    hooks.publish = [](QWidget* parent) {
        if (!frmClientMain || !frmClientMain->mNormalAdapter)
            return;
        TfrmUpload dialog(*frmClientMain->mNormalAdapter, parent);
        dialog.exec();
    };
    hooks.messageDetail = [](QWidget* parent) {
        if (!frmClientMain || !frmClientMain->mNormalAdapter)
            return;
        TfrmShowInfo dialog(*frmClientMain->mNormalAdapter, selectedMessage(), parent);
        dialog.exec();
    };
}
