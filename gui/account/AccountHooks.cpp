/*
 * Fills the shared dialog hooks with lambdas that each build a modal account dialog on the stack
 * and run it with exec(), so the dialog is gone when the hook returns. Every hook but the
 * own-profile one asks MainWindowLink for the adapter when it is called, not when it is installed,
 * and opens nothing while there is none. Profile completion first checks the global state's filled
 * flag.
 */
#include "gui/account/AccountHooks.h"
#include "gui/InfoBox.h"

#include "core/GlobalValUtil.h"
#include "gui/DialogHooks.h"
#include "gui/MainWindowLink.h"
#include "gui/account/FileChooser.h"
#include "gui/account/ProfileFillRules.h"
#include "gui/account/TfrmFillUserinfo.h"
#include "gui/account/TfrmQuerUser.h"
#include "gui/account/TfrmSelfInfo.h"
#include "gui/account/TfrmUploadPic.h"
#include "gui/account/TfrmUserInfo.h"
#include "webapi/WebNormalAdapter.h"

void AccountHooks::openFillUserinfo(QWidget* parent) {
    const GlobalValUtil* state = GlobalValUtil::instance();
    // A null global state counts as not filled, so the dialog still opens when there is an
    // adapter.
    if (state && state->mProfileFilled) {
        InfoBox::info(ProfileFillRules::MsgAlreadyFilled);
        return;
    }
    if (WebNormalAdapter* adapter = MainWindowLink::currentAdapter()) {
        TfrmFillUserinfo dialog(*adapter, parent);
        dialog.exec();
    }
}

void AccountHooks::install() {
    DialogHooks& hooks = DialogHooks::instance();
    // Opens without an adapter check, because the own-profile dialog is built with its parent
    // alone.
    hooks.selfInfo = [](QWidget* parent) {
        TfrmSelfInfo dialog(parent);
        dialog.exec();
    };
    hooks.queryUser = [](QWidget* parent) {
        if (WebNormalAdapter* adapter = MainWindowLink::currentAdapter()) {
            TfrmQuerUser dialog(*adapter, parent);
            dialog.exec();
        }
    };
    hooks.fillUserInfo = &AccountHooks::openFillUserinfo;
    hooks.onlineCertification = [](QWidget* parent) {
        if (WebNormalAdapter* adapter = MainWindowLink::currentAdapter()) {
            TfrmUploadPic dialog(*adapter, FileChooser::desktop(), parent);
            dialog.exec();
        }
    };
    hooks.memberProfile = [](QWidget* parent, const QString& userName, qint64 userId) {
        if (WebNormalAdapter* adapter = MainWindowLink::currentAdapter()) {
            // The dialog takes the id as a qint32.
            TfrmUserInfo dialog(*adapter, userName, qint32(userId), parent);
            dialog.exec();
        }
    };
}
