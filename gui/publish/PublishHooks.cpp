#include "gui/publish/PublishHooks.h"

#include "gui/DialogHooks.h"
#include "gui/MainWindowLink.h"
#include "gui/publish/TfrmShowInfo.h"
#include "gui/publish/TfrmUpload.h"

void installPublishHooks() {
    DialogHooks& hooks = DialogHooks::instance();
    hooks.publish = [](QWidget* parent) {
        if (WebNormalAdapter* adapter = MainWindowLink::currentAdapter()) {
            TfrmUpload dialog(*adapter, parent);
            dialog.exec();
        }
    };
    hooks.messageDetail = [](QWidget* parent) {
        MainWindowLink* main = MainWindowLink::current();
        if (!main || !main->normalAdapter())
            return;
        TfrmShowInfo dialog(*main->normalAdapter(), main->currentPost(), parent);
        dialog.exec();
    };
}
