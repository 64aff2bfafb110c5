#include "gui/publish/PublishHooks.h"

#include "gui/main/DialogHooks.h"
#include "gui/main/TfrmClientMain.h"
#include "gui/publish/TfrmShowInfo.h"
#include "gui/publish/TfrmUpload.h"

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
        TfrmShowInfo dialog(*frmClientMain->mNormalAdapter, frmClientMain->selectedPost, parent);
        dialog.exec();
    };
}
