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

namespace {

WebNormalAdapter* mainAdapter() {
    MainWindowLink* main = MainWindowLink::current();
    return main ? main->normalAdapter() : nullptr;
}

}  // namespace

void AccountHooks::openFillUserinfo(QWidget* parent) {
    const GlobalValUtil* state = GlobalValUtil::instance();
    if (state && state->mProfileFilled) {
        InfoBox::info(ProfileFillRules::MsgAlreadyFilled);
        return;
    }
    if (WebNormalAdapter* adapter = mainAdapter()) {
        TfrmFillUserinfo dialog(*adapter, parent);
        dialog.exec();
    }
}

void AccountHooks::install() {
    DialogHooks& hooks = DialogHooks::instance();
    hooks.selfInfo = [](QWidget* parent) {
        TfrmSelfInfo dialog(parent);
        dialog.exec();
    };
    hooks.queryUser = [](QWidget* parent) {
        if (WebNormalAdapter* adapter = mainAdapter()) {
            TfrmQuerUser dialog(*adapter, parent);
            dialog.exec();
        }
    };
    hooks.fillUserInfo = &AccountHooks::openFillUserinfo;
    hooks.onlineCertification = [](QWidget* parent) {
        if (WebNormalAdapter* adapter = mainAdapter()) {
            TfrmUploadPic dialog(*adapter, FileChooser::desktop(), parent);
            dialog.exec();
        }
    };
    hooks.memberProfile = [](QWidget* parent, const QString& userName, qint64 userId) {
        if (WebNormalAdapter* adapter = mainAdapter()) {
            TfrmUserInfo dialog(*adapter, userName, qint32(userId), parent);
            dialog.exec();
        }
    };
}
