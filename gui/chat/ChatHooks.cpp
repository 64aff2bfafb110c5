#include "gui/chat/ChatHooks.h"

#include "gui/main/DialogHooks.h"
#include "gui/main/TfrmClientMain.h"

void installChatHooks() {
    DialogHooks& hooks = DialogHooks::instance();
    // Each reaches the main window of the moment; none acts when there is none.
    hooks.startChatThread = [] {
        if (frmClientMain)
            frmClientMain->StartChatThread();
    };
    hooks.stopChatThread = [] {
        if (frmClientMain)
            frmClientMain->StopChatThread();
    };
    hooks.chatWithPoster = [] {
        if (frmClientMain)
            frmClientMain->ChatWithPoster();
    };
}
