#pragma once

#include "core/GlobalValUtil.h"
#include "gui/DialogHooks.h"
#include "tests/gui/account/AccountGuiSupport.h"
#include "tests/webapi/FilesTestSupport.h"

#include <QJsonObject>

// The profile dialogs' tests: a member of the fake who is logged in (token in the adapter, the
// record in the global state), with the global state and the dialog hooks put back afterwards.
namespace ProfileGuiSupport {

class ProfileGuiTest : public AccountGuiSupport::AccountGuiTest {
protected:
    void SetUp() override {
        AccountGuiTest::SetUp();
        state = GlobalValUtil::instance();
        ASSERT_NE(state, nullptr);
        savedUser = state->mUserInfo.get();
        savedFilled = state->mProfileFilled;
        savedSelected = state->mSelectedPostId;
        savedHooks = DialogHooks::instance();
        state->mProfileFilled = false;
        state->mSelectedPostId = -1;
    }

    void TearDown() override {
        state->mUserInfo.set(savedUser);
        state->mProfileFilled = savedFilled;
        state->mSelectedPostId = savedSelected;
        DialogHooks::instance() = savedHooks;
        AccountGuiTest::TearDown();
    }

    // Adds the member to the fake with a token, logs the adapter in as the member and puts the
    // record the login would have given into the global state.
    FakeMember* logIn(const QString& name, const userinfo_tag& record,
                      const QJsonObject& profile = {}) {
        FakeMember* member = FilesTestSupport::addMemberWithToken(env->state(), name);
        {
            const auto guard = env->state().lock();
            member->profile = profile;
        }
        adapter->mToken = member->token.toUtf8();
        // The upload reads the saved login's token, as after a real login.
        util->localUserInfo.token = member->token;
        userinfo_tag user = record;
        user.userid = member->userId;
        user.username = name;
        state->mUserInfo.set(user);
        return member;
    }

    // Another member of the fake, with a profile.
    FakeMember* addOther(const QString& name, const QJsonObject& profile) {
        FakeMember member;
        member.userName = name;
        member.password = QStringLiteral("pw");
        member.profile = profile;
        member.isAuth = profile.value(QStringLiteral("isauth")).toInt();
        return env->state().addMember(member);
    }

    GlobalValUtil* state = nullptr;
    userinfo_tag savedUser;
    bool savedFilled = false;
    qint32 savedSelected = -1;
    DialogHooks savedHooks;
};

}  // namespace ProfileGuiSupport
