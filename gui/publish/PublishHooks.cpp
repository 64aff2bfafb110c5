/*
 * Wires the dialog hooks to the publish and detail dialogs. It keeps one publish session alive
 * across dialogs until the adapter changes or the owner deletes it.
 */
#include "gui/publish/PublishHooks.h"

#include "gui/DialogHooks.h"
#include "gui/MainWindowLink.h"
#include "gui/publish/PublishBoxes.h"
#include "gui/publish/PublishSession.h"
#include "gui/publish/TfrmShowInfo.h"
#include "gui/publish/TfrmUpload.h"

#include <QPointer>
#include <QWidget>

PublishSession& publishSessionFor(WebNormalAdapter& adapter, QObject* owner,
                                  const PublishSession::Options& options) {
    // One at a time: a new dispatcher (a new main window) gets a new session.
    static QPointer<PublishSession> session;
    // The QPointer turns null when the owner window deletes the session. A session for another
    // adapter is deleted before the new one is made.
    if (!session || &session->adapter() != &adapter) {
        delete session.data();
        session = new PublishSession(adapter, options, owner);
        PublishBoxes::raiseFor(*session);
    }
    return *session;
}

void installPublishHooks() {
    DialogHooks& hooks = DialogHooks::instance();
    hooks.publish = [](QWidget* parent) {
        if (WebNormalAdapter* adapter = MainWindowLink::currentAdapter()) {
            // The session belongs to the parent's top-level window, so it outlives the modal
            // dialog.
            QObject* owner = parent ? static_cast<QObject*>(parent->window()) : nullptr;
            TfrmUpload dialog(publishSessionFor(*adapter, owner), parent);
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
