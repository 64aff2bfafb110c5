// Every reply reader of the web client, fed arbitrary replies. The first byte picks the request
// class; the input holds one or two replies (split at 0x1E), read one after the other by the
// same object, as a request object reads successive replies.
//
// Promise: a reply that fails to parse changes no earlier result. The result record the object
// delivers, its result text and the process-wide state the readers write (member record, chat
// cursor, advert address) are the same after the failed reply as before it.
#include "core/GlobalValUtil.h"
#include "fuzz/FuzzSupport.h"
#include "webapi/GetReplyDataText.h"
#include "webapi/RequestTypes.h"
#include "webapi/Webapi_AccLogout.h"
#include "webapi/Webapi_CheckUser.h"
#include "webapi/Webapi_FindAccout.h"
#include "webapi/Webapi_GetChatLogs.h"
#include "webapi/Webapi_GetContact.h"
#include "webapi/Webapi_GetLastContact.h"
#include "webapi/Webapi_GetOnlineAuthStatus.h"
#include "webapi/Webapi_GetPermission.h"
#include "webapi/Webapi_GetUserData.h"
#include "webapi/Webapi_GetUserInfo.h"
#include "webapi/Webapi_GetUserName.h"
#include "webapi/Webapi_SetPermission.h"
#include "webapi/Webapi_UpdateUserinfo.h"
#include "webapi/Webapi_accountLogin.h"
#include "webapi/Webapi_checkVersion.h"
#include "webapi/Webapi_delRepeatPost.h"
#include "webapi/Webapi_downloadFile.h"
#include "webapi/Webapi_getADGIF.h"
#include "webapi/Webapi_getADV.h"
#include "webapi/Webapi_getRegisterOpen.h"
#include "webapi/Webapi_getRepeatPost.h"
#include "webapi/Webapi_postData.h"
#include "webapi/Webapi_regAccount.h"
#include "webapi/Webapi_repeatPost.h"
#include "webapi/Webapi_tokenLogin.h"
#include "webapi/Webapi_updateData.h"
#include "webapi/Webapi_uploadPicture.h"

#include <QDebug>

#include <functional>
#include <memory>

namespace {

class Recorder : public WebAPI_Callback {
public:
    void OnCallback(TDataCallback_tag data) override { last = data; }
    TDataCallback_tag last;
};

using Factory = std::function<std::unique_ptr<Webapi_base_New>(WebAPI_Callback*)>;

template <typename T>
Factory make() {
    return [](WebAPI_Callback* callback) { return std::make_unique<T>(callback); };
}

const Factory kReaders[] = {
    make<Webapi_AccLogout>(),
    make<Webapi_CheckUser>(),
    make<Webapi_FindAccout>(),
    make<Webapi_GetChatLogs>(),
    make<Webapi_GetContact>(),
    make<Webapi_GetLastContact>(),
    make<Webapi_GetOnlineAuthStatus>(),
    make<Webapi_GetPermission>(),
    make<Webapi_GetUserData>(),
    make<Webapi_GetUserInfo>(),
    make<Webapi_GetUserName>(),
    make<Webapi_SetPermission>(),
    make<Webapi_UpdateUserinfo>(),
    make<Webapi_accountLogin>(),
    make<Webapi_checkVersion>(),
    [](WebAPI_Callback* callback) {
        return std::make_unique<Webapi_delRepeatPost>(callback, REQ_DEL_MULTI_REPEAT);
    },
    make<Webapi_downloadFile>(),
    make<Webapi_getADGIF>(),
    make<Webapi_getADV>(),
    make<Webapi_getRegisterOpen>(),
    make<Webapi_getRepeatPost>(),
    make<Webapi_postData>(),
    make<Webapi_regAccount>(),
    make<Webapi_repeatPost>(),
    make<Webapi_tokenLogin>(),
    make<Webapi_updateData>(),
    make<Webapi_uploadPicture>(),
};

// Everything a reader's result reaches.
struct Snapshot {
    QString scalars;  // the record's plain fields and the shared values, as text
    CUserData userData;
    userinfo_tag user;
    userinfo_tag member;
    bool operator==(const Snapshot&) const = default;
};

Snapshot state(Webapi_base_New& request, Recorder& recorder) {
    recorder.last = TDataCallback_tag{};
    request.OnResponse(0);
    const TDataCallback_tag& d = recorder.last;
    Snapshot out;
    QDebug(&out.scalars) << d.type << d.code << d.count << d.maxId << d.matchCount << d.value
                         << d.newId << d.firstMatchId << d.hasMatch << d.text << d.versionCode
                         << d.downloadUrl << d.fileName << d.size << d.releaseDate
                         << request.resultText;
    GlobalValUtil* global = GlobalValUtil::instance();
    QDebug(&out.scalars) << global->mChatLogCursor.load() << global->mTopAdvUrl.get();
    out.userData = d.userData;
    out.user = d.user;
    out.member = global->mUserInfo.get();
    return out;
}

// Reads one reply; false when it failed to parse.
bool parse(Webapi_base_New& request, const QByteArray& reply) {
    try {
        request.ParseResponse(QString::fromUtf8(reply));
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::usePrivateFolders();
    GlobalValUtil::createInstance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FuzzSupport::Split input = FuzzSupport::split(data, size);
    GlobalValUtil::instance()->mUserInfo.set(userinfo_tag{});
    GlobalValUtil::instance()->mChatLogCursor = 0;
    GlobalValUtil::instance()->mTopAdvUrl.set(QString());

    // The shared reader of replies whose data is JSON text inside a string.
    try {
        GetReplyDataText(QString::fromUtf8(input.first));
    } catch (const Webapi_base_New::ParseError&) {
    }

    constexpr size_t kCount = sizeof(kReaders) / sizeof(kReaders[0]);
    Recorder recorder;
    const std::unique_ptr<Webapi_base_New> request = kReaders[input.selector % kCount](&recorder);
    // Stopped before it starts: a reader that goes on to download (advert picture, file) ends
    // without touching the network.
    request->Abort();
    parse(*request, input.first);
    if (!input.hasSecond)
        return 0;
    const Snapshot before = state(*request, recorder);
    if (!parse(*request, input.second)) {
        const Snapshot after = state(*request, recorder);
        FUZZ_PROMISE(after == before, "reader " + QByteArray::number(input.selector % kCount) +
                                          "\nbefore: " + before.scalars.toUtf8() +
                                          "\nafter:  " + after.scalars.toUtf8());
    }
    return 0;
}
