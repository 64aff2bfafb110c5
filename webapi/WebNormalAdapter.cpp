#include "webapi/WebNormalAdapter.h"

#include "core/Constants.h"
#include "core/GlobalValUtil.h"
#include "core/Log.h"
#include "core/LogWriter.h"
#include "core/Messages.h"
#include "core/MiscUtil.h"

#include <QList>

#include <exception>

namespace {

// The client type the update check names: the desktop client.
constexpr int DesktopClientType = 1;
constexpr qint32 TextAdvertLimit = 1000;
constexpr int VersionParts = 4;

void adapterLog(LogLevel level, const QByteArray& text) {
    writeLog(level, Const::kLogAdapter, text);
}

// The first four dotted numbers of a version text; false when there are fewer or one of them is
// not a decimal number.
bool versionNumbers(const QByteArray& text, QList<qint64>& numbers) {
    numbers.clear();
    const QList<QByteArray> parts = text.trimmed().split('.');
    if (parts.size() < VersionParts)
        return false;
    for (int i = 0; i < VersionParts; ++i) {
        const QByteArray& part = parts[i];
        if (part.isEmpty())
            return false;
        for (const char c : part) {
            if (c < '0' || c > '9')
                return false;
        }
        bool ok = false;
        const qint64 value = part.toLongLong(&ok);
        if (!ok)
            return false;
        numbers.append(value);
    }
    return true;
}

}  // namespace

WebNormalAdapter::WebNormalAdapter()
    : mGate(std::make_shared<RequestGate>(KindCount)),
      mCheckVersion(std::make_unique<DispatchedRequest<Webapi_checkVersion>>(
          mGate.get(), KindCheckVersion, this)),
      mUpdateVersion(std::make_unique<DispatchedRequest<Webapi_updateVersion>>(
          mGate.get(), KindUpdateVersion, this)),
      mChangeSelf(std::make_unique<DispatchedRequest<Webapi_changeSelf>>(mGate.get(),
                                                                         KindChangeSelf, this)),
      mGetAdv(
          std::make_unique<DispatchedRequest<Webapi_getADV>>(mGate.get(), KindTextAdvert, this)),
      mGetAdGif(
          std::make_unique<DispatchedRequest<Webapi_getADGIF>>(mGate.get(), KindGifAdvert, this)),
      mAccountLogin(std::make_unique<DispatchedRequest<Webapi_accountLogin>>(
          mGate.get(), KindAccountLogin, this)),
      mAccLogout(std::make_unique<Webapi_AccLogout>(this)),
      mRegAccount(
          std::make_unique<DispatchedRequest<Webapi_regAccount>>(mGate.get(), KindRegister, this)),
      mTokenLogin(std::make_unique<DispatchedRequest<Webapi_tokenLogin>>(mGate.get(),
                                                                         KindTokenLogin, this)),
      mCheckUser(
          std::make_unique<DispatchedRequest<Webapi_CheckUser>>(mGate.get(), KindCheckUser, this)),
      mGetContact(
          std::make_unique<DispatchedRequest<Webapi_GetContact>>(mGate.get(), KindContact, this)),
      mGetUserInfo(
          std::make_unique<DispatchedRequest<Webapi_GetUserInfo>>(mGate.get(), KindUserInfo, this)),
      mGetUserData(
          std::make_unique<DispatchedRequest<Webapi_GetUserData>>(mGate.get(), KindUserData, this)),
      mGetUserName(
          std::make_unique<DispatchedRequest<Webapi_GetUserName>>(mGate.get(), KindUserName, this)),
      mGetPermission(std::make_unique<DispatchedRequest<Webapi_GetPermission>>(
          mGate.get(), KindGetPermission, this)),
      mSetPermission(std::make_unique<DispatchedRequest<Webapi_SetPermission>>(
          mGate.get(), KindSetPermission, this)),
      mUpdateUserinfo(std::make_unique<DispatchedRequest<Webapi_UpdateUserinfo>>(
          mGate.get(), KindUpdateUserinfo, this)),
      mPostData(
          std::make_unique<DispatchedRequest<Webapi_postData>>(mGate.get(), KindPostData, this)),
      mUpdateData(std::make_unique<DispatchedRequest<Webapi_updateData>>(mGate.get(),
                                                                         KindUpdateData, this)),
      mRepeatPost(std::make_unique<DispatchedRequest<Webapi_repeatPost>>(mGate.get(),
                                                                         KindRepeatPost, this)),
      mGetRepeatPost(std::make_unique<DispatchedRequest<Webapi_getRepeatPost>>(
          mGate.get(), KindGetRepeatPost, this)),
      mDelRepeatPost(std::make_unique<DispatchedRequest<Webapi_delRepeatPost>>(
          mGate.get(), KindDelRepeatPost, this, REQ_DEL_REPEAT_POST)),
      mDelRepeatAll(std::make_unique<DispatchedRequest<Webapi_delRepeatPost>>(
          mGate.get(), KindDelRepeatAll, this, REQ_DEL_REPEAT_ALL)),
      mDelMultiRepeat(std::make_unique<DispatchedRequest<Webapi_delRepeatPost>>(
          mGate.get(), KindDelMultiRepeat, this, REQ_DEL_MULTI_REPEAT)),
      mGetRegisterOpen(std::make_unique<DispatchedRequest<Webapi_getRegisterOpen>>(
          mGate.get(), KindRegisterOpen, this)),
      mUploadPicture(std::make_unique<DispatchedRequest<Webapi_uploadPicture>>(
          mGate.get(), KindUploadPicture, this)),
      mGetAuthStatus(std::make_unique<DispatchedRequest<Webapi_GetOnlineAuthStatus>>(
          mGate.get(), KindAuthStatus, this)),
      mDownloadFile(std::make_unique<DispatchedRequest<Webapi_downloadFile>>(
          mGate.get(), KindDownloadFile, this)),
      mGetChatLogs(
          std::make_unique<DispatchedRequest<Webapi_GetChatLogs>>(mGate.get(), KindChatLogs, this)),
      mGetLastContact(std::make_unique<DispatchedRequest<Webapi_GetLastContact>>(
          mGate.get(), KindLastContact, this)),
      mFindAccout(std::make_unique<DispatchedRequest<Webapi_FindAccout>>(mGate.get(),
                                                                         KindFindAccount, this)) {}

WebNormalAdapter::~WebNormalAdapter() {
    // Nothing new starts and nothing more is delivered; the running exchanges are cut short and
    // the workers joined before the request objects go.
    mGate->close();
    mThreadPool.Stop();
}

// --- receivers -----------------------------------------------------------------------------

void WebNormalAdapter::SetClientMainHwnd(WindowHandle handle) {
    mMainHwnd = handle;
}

void WebNormalAdapter::SetLoginHwnd(WindowHandle handle) {
    mLoginHwnd = handle;
}

void WebNormalAdapter::SetRegPostHwnd(WindowHandle handle) {
    mRegPostHwnd = handle;
}

void WebNormalAdapter::SetUserInfoHwnd(WindowHandle handle) {
    mUserInfoHwnd = handle;
}

void WebNormalAdapter::SetShowInfoHwnd(WindowHandle handle) {
    mShowInfoHwnd = handle;
}

void WebNormalAdapter::SetUploadHwnd(WindowHandle handle) {
    mUploadHwnd = handle;
}

void WebNormalAdapter::SetUploadRepeatManagerHwnd(WindowHandle handle) {
    mUploadRepeatManagerHwnd = handle;
}

void WebNormalAdapter::SetFindPwdHwnd(WindowHandle handle) {
    mFindPwdHwnd = handle;
}

WindowHandle WebNormalAdapter::handleOf(Receiver receiver) const {
    switch (receiver) {
        case ToMain:
            return mMainHwnd;
        case ToLogin:
            return mLoginHwnd;
        case ToRegPost:
            return mRegPostHwnd;
        case ToUserInfo:
            return mUserInfoHwnd;
        case ToShowInfo:
            return mShowInfoHwnd;
        case ToUpload:
            return mUploadHwnd;
        case ToUploadRepeatManager:
            return mUploadRepeatManagerHwnd;
        case ToUploadPic:
            return mUploadPicHwnd;
        case ToChat:
            return mChatHwnd;
        case ToUploadPermisson:
            return mUploadPermissonHwnd;
        case ToQuerUser:
            return mQuerUserHwnd;
        case ToFindPwd:
            return mFindPwdHwnd;
        case NoReceiver:
            break;
    }
    return 0;
}

// --- starters ------------------------------------------------------------------------------

void WebNormalAdapter::start(Kind kind, Webapi_base_New* request, std::function<void()> prepare) {
    const bool accepted = mGate->submit(kind, [this, request, prepare = std::move(prepare)] {
        if (prepare)
            prepare();
        mThreadPool.StartRequest(request);
    });
    if (!accepted)
        adapterLog(LogLevel::Warn, "request not started: the dispatcher is closing");
}

void WebNormalAdapter::GetTextAdvert() {
    start(KindTextAdvert, mGetAdv.get(), [this] { mGetAdv->mLimit = TextAdvertLimit; });
}

void WebNormalAdapter::GetGifAdvert(qint32 cachedNo, const QByteArray& dir) {
    start(KindGifAdvert, mGetAdGif.get(),
          [this, cachedNo, dir] { mGetAdGif->SetPara(cachedNo, dir); });
}

void WebNormalAdapter::CheckVersion() {
    start(KindCheckVersion, mCheckVersion.get(),
          [this] { mCheckVersion->SetType(DesktopClientType); });
}

void WebNormalAdapter::UpdateVersion() {
    start(KindUpdateVersion, mUpdateVersion.get(), [this] {
        // What the update check prepared, also when it arrived while a download was running.
        std::lock_guard guard(mUpdateLock);
        if (mUpdatePrepared)
            mUpdateVersion->SetPara(mPreparedUpdate.size, mPreparedUpdate.url,
                                    mPreparedUpdate.filePath);
    });
}

void WebNormalAdapter::ChangeSelf() {
    start(KindChangeSelf, mChangeSelf.get(), {});
}

void WebNormalAdapter::TokenLogin(const QString& userName, const QString& password,
                                  const QString& deviceId) {
    TokenLoginPara para;
    para.token = mToken;
    para.username = userName;
    para.password = password;
    para.deviceid = deviceId;
    start(KindTokenLogin, mTokenLogin.get(), [this, para] { mTokenLogin->mPara = para; });
}

void WebNormalAdapter::AccountLogin(const QString& userName, const QByteArray& password,
                                    const QByteArray& deviceId) {
    start(KindAccountLogin, mAccountLogin.get(), [this, userName, password, deviceId] {
        mAccountLogin->SetPara(userName, password, deviceId);
    });
}

void WebNormalAdapter::AccLogout(bool keepRepeat) {
    std::lock_guard guard(mLogoutLock);
    mAccLogout->mPara.token = mToken;
    mAccLogout->mPara.keepRepeat = keepRepeat;
    // Bounded by the request's overall limit, and it keeps its own failures in; the outcome is
    // not reported anywhere: the member is leaving either way.
    mAccLogout->DoRequest();
}

void WebNormalAdapter::RegAccount(const userinfo_tag& user) {
    start(KindRegister, mRegAccount.get(), [this, user] { mRegAccount->SetPara(user); });
}

void WebNormalAdapter::CheckUser(const QString& userName) {
    start(KindCheckUser, mCheckUser.get(),
          [this, userName] { mCheckUser->mPara.username = userName; });
}

void WebNormalAdapter::GetUserName(qint32 userId) {
    UserinfoPara para;
    para.token = mToken;
    para.userid = userId;
    start(KindUserName, mGetUserName.get(), [this, para] { mGetUserName->mPara = para; });
}

void WebNormalAdapter::GetPermission(qint32 userId) {
    UserinfoPara para;
    para.token = mToken;
    para.userid = userId;
    start(KindGetPermission, mGetPermission.get(), [this, para] { mGetPermission->mPara = para; });
}

void WebNormalAdapter::SetPermission(qint32 userId, qint32 permission) {
    SetPermissionPara para;
    para.token = mToken;
    para.userid = userId;
    para.permission = permission;
    start(KindSetPermission, mSetPermission.get(), [this, para] { mSetPermission->mPara = para; });
}

void WebNormalAdapter::GetUserInfo(qint32 userId) {
    UserinfoPara para;
    para.token = mToken;
    para.userid = userId;
    start(KindUserInfo, mGetUserInfo.get(), [this, para] { mGetUserInfo->mPara = para; });
}

void WebNormalAdapter::GetUserData(const QString& userName, qint32 queryKind) {
    UserDataPara para;
    para.token = mToken;
    para.username = userName;
    para.qtype = queryKind;
    start(KindUserData, mGetUserData.get(), [this, para] { mGetUserData->mPara = para; });
}

void WebNormalAdapter::GetContact(qint32 userId) {
    UserinfoPara para;
    para.token = mToken;
    para.userid = userId;
    start(KindContact, mGetContact.get(), [this, para] { mGetContact->mPara = para; });
}

void WebNormalAdapter::UpdateData(qint32 msgId, qint32 action, qint32 type, qint32 newType) {
    UpdateMsgPara para;
    para.token = mToken;
    para.id = msgId;
    para.action = action;
    para.type = type;
    para.newType = newType;
    start(KindUpdateData, mUpdateData.get(), [this, para] { mUpdateData->mPara = para; });
}

void WebNormalAdapter::PostData(qint32 userId, qint32 type, const QString& content) {
    UploadMsgPara para;
    para.token = mToken;
    para.userid = userId;
    para.type = type;
    para.content = content;
    start(KindPostData, mPostData.get(), [this, para] { mPostData->mPara = para; });
}

void WebNormalAdapter::RepeatPost(qint32 userId, qint32 parentId, qint32 type,
                                  const QString& content, qint32 timeType, qint32 timeInterval,
                                  qint32 times) {
    RepeatUploadPara para;
    para.token = mToken;
    para.userid = userId;
    para.parentid = parentId;
    para.type = type;
    para.content = content;
    para.timeType = timeType;
    para.timeInterval = timeInterval;
    para.times = times;
    start(KindRepeatPost, mRepeatPost.get(), [this, para] { mRepeatPost->mPara = para; });
}

void WebNormalAdapter::GetRepeatPost(qint32 userId) {
    RepeatBasePara para;
    para.token = mToken;
    para.userid = userId;
    start(KindGetRepeatPost, mGetRepeatPost.get(), [this, para] { mGetRepeatPost->mPara = para; });
}

void WebNormalAdapter::DelMultiRepeatPost(qint32 userId, const QList<qint32>& ids, qint32 action) {
    DeleteRepeatPara para;
    para.token = mToken;
    para.userid = userId;
    para.id = 0;
    para.ids = ids;
    para.action = action;
    start(KindDelMultiRepeat, mDelMultiRepeat.get(),
          [this, para] { mDelMultiRepeat->mPara = para; });
}

void WebNormalAdapter::GetRegisterOpen() {
    start(KindRegisterOpen, mGetRegisterOpen.get(), {});
}

void WebNormalAdapter::UpdateUserinfo(UpdateUserinfoPara para) {
    para.token = mToken;
    start(KindUpdateUserinfo, mUpdateUserinfo.get(),
          [this, para] { mUpdateUserinfo->SetPara(para); });
}

void WebNormalAdapter::UploadPicture(const QList<PictureItem>& pictures) {
    start(KindUploadPicture, mUploadPicture.get(),
          [this, pictures] { mUploadPicture->SetPictures(pictures); });
}

void WebNormalAdapter::GetOnlineAuthStatus() {
    const QByteArray token = mToken;
    start(KindAuthStatus, mGetAuthStatus.get(), [this, token] { mGetAuthStatus->mToken = token; });
}

void WebNormalAdapter::DownloadFile(qint32 kind, const QString& filePath) {
    const QString token = QString::fromUtf8(mToken);
    start(KindDownloadFile, mDownloadFile.get(),
          [this, token, kind, filePath] { mDownloadFile->SetPara(token, kind, filePath); });
}

void WebNormalAdapter::GetChatLogs(const QString& sender, const QString& receiver, qint64 maxMsgId,
                                   qint32 limit, qint32 mode) {
    GetChatLogsPara para;
    para.token = mToken;
    para.sender = sender;
    para.receiver = receiver;
    para.maxMsgId = maxMsgId;
    para.limit = limit;
    para.mode = mode;
    start(KindChatLogs, mGetChatLogs.get(), [this, para] { mGetChatLogs->SetPara(para); });
}

void WebNormalAdapter::GetLastContact(const QString& userName) {
    const QByteArray token = mToken;
    start(KindLastContact, mGetLastContact.get(),
          [this, token, userName] { mGetLastContact->SetPara(token, userName); });
}

void WebNormalAdapter::FindAccout(qint32 operation, const QString& phoneNumber,
                                  const QString& authCode, const QString& userName,
                                  qint32 useType) {
    start(KindFindAccount, mFindAccout.get(),
          [this, operation, phoneNumber, authCode, userName, useType] {
              mFindAccout->mPhoneNumber = phoneNumber;
              mFindAccout->mAuthCode = authCode;
              mFindAccout->mUserName = userName;
              mFindAccout->mOperation = operation;
              mFindAccout->mUseType = useType;
          });
}

QString WebNormalAdapter::GetFindAccountMsg() const {
    return mFindAccout->mMsg;
}

Webapi_delRepeatPost& WebNormalAdapter::delRepeatPostRequest(qint32 requestType) {
    if (requestType == REQ_DEL_REPEAT_POST)
        return *mDelRepeatPost;
    if (requestType == REQ_DEL_REPEAT_ALL)
        return *mDelRepeatAll;
    return *mDelMultiRepeat;
}

int WebNormalAdapter::waitingStarts(qint32 requestType) const {
    return mGate->queued(kindOfType(requestType));
}

bool WebNormalAdapter::isBusy(qint32 requestType) const {
    return mGate->holds(kindOfType(requestType)) > 0;
}

// --- results -------------------------------------------------------------------------------

void WebNormalAdapter::ReportError(qint32 code, qint32 requestType) {
    ReportError(code, requestType, {});
}

void WebNormalAdapter::ReportError(qint32 code, qint32 requestType, std::function<void()> then) {
    if (MiscUtil* util = MiscUtil::instance()) {
        util->ShowApiError(code, requestType, std::move(then));
        return;
    }
    adapterLog(LogLevel::Error, "request type " + QByteArray::number(requestType) +
                                    " failed with status " + QByteArray::number(code));
    if (then)
        then();
}

int WebNormalAdapter::kindOfType(qint32 requestType) {
    switch (requestType) {
        case REQ_CHECK_VERSION:
            return KindCheckVersion;
        case REQ_UPDATE_VERSION:
            return KindUpdateVersion;
        case REQ_CHANGE_SELF:
            return KindChangeSelf;
        case REQ_GET_TEXT_ADVERT:
            return KindTextAdvert;
        case REQ_GET_GIF_ADVERT:
            return KindGifAdvert;
        case REQ_LOGIN:
            return KindAccountLogin;
        case REQ_LOGOUT:
            return KindLogout;
        case REQ_REGISTER:
            return KindRegister;
        case REQ_TOKEN_LOGIN:
            return KindTokenLogin;
        case REQ_CHECK_USER:
            return KindCheckUser;
        case REQ_GET_CONTACT:
            return KindContact;
        case REQ_GET_USER_INFO:
            return KindUserInfo;
        case REQ_GET_USER_DATA:
            return KindUserData;
        case REQ_GET_USER_NAME:
            return KindUserName;
        case REQ_GET_PERMISSION:
            return KindGetPermission;
        case REQ_SET_PERMISSION:
            return KindSetPermission;
        case REQ_UPDATE_USERINFO:
            return KindUpdateUserinfo;
        case REQ_POST_DATA:
            return KindPostData;
        case REQ_UPDATE_DATA:
            return KindUpdateData;
        case REQ_REPEAT_POST:
            return KindRepeatPost;
        case REQ_GET_REPEAT_POST:
            return KindGetRepeatPost;
        case REQ_DEL_REPEAT_POST:
            return KindDelRepeatPost;
        case REQ_DEL_REPEAT_ALL:
            return KindDelRepeatAll;
        case REQ_DEL_MULTI_REPEAT:
            return KindDelMultiRepeat;
        case REQ_GET_REGISTER_OPEN:
            return KindRegisterOpen;
        case REQ_UPLOAD_PICTURE:
            return KindUploadPicture;
        case REQ_GET_AUTH_STATUS:
            return KindAuthStatus;
        case REQ_DOWNLOAD_FILE:
            return KindDownloadFile;
        case REQ_GET_CHAT_LOGS:
            return KindChatLogs;
        case REQ_GET_LAST_CONTACT:
            return KindLastContact;
        case REQ_FIND_ACCOUNT:
            return KindFindAccount;
        default:
            return -1;
    }
}

WebNormalAdapter::Route WebNormalAdapter::routeFor(const TDataCallback_tag& data) {
    const bool ok = data.code == 0;
    // The status as a message parameter; a negative client status stays negative when the
    // receiver reads the parameter back as an int.
    const quintptr codeWord = quintptr(qintptr(data.code));
    const qintptr codeLong = qintptr(data.code);

    Route route;
    // A result posted only on success, with its failure reported through the error table.
    const auto onSuccess = [&](uint message, Receiver receiver, quintptr w = 0, qintptr l = 0) {
        route.report = !ok;
        if (ok) {
            route.message = message;
            route.receiver = receiver;
            route.wParam = w;
            route.lParam = l;
        }
    };
    // A result posted on every outcome.
    const auto always = [&](uint message, Receiver receiver, quintptr w, qintptr l, bool report) {
        route.report = report && !ok;
        route.message = message;
        route.receiver = receiver;
        route.wParam = w;
        route.lParam = l;
    };

    switch (data.type) {
        case REQ_REGISTER:
            always(MSG_REGISTER_RESULT, ToRegPost, 0, codeLong, true);
            break;
        case REQ_LOGIN:
            always(MSG_LOGIN_RESULT, ToLogin, 0, codeLong, true);
            break;
        case REQ_TOKEN_LOGIN:
            always(MSG_TOKEN_LOGIN_RESULT, ToMain, 0, codeLong, true);
            break;
        case REQ_POST_DATA:
            onSuccess(MSG_POST_DATA_RESULT, ToUpload);
            break;
        case REQ_UPDATE_DATA:
            onSuccess(MSG_UPDATE_DATA_RESULT, ToShowInfo);
            break;
        case REQ_CHECK_USER:
            onSuccess(MSG_CHECK_USER_RESULT, ToRegPost, 0, qintptr(data.value));
            break;
        case REQ_GET_CONTACT:
            onSuccess(MSG_GET_CONTACT_RESULT, ToShowInfo);
            break;
        case REQ_GET_USER_INFO:
            onSuccess(MSG_GET_USER_INFO_RESULT, ToUserInfo);
            break;
        case REQ_REPEAT_POST:
            route.report = !ok;
            break;
        case REQ_DEL_REPEAT_POST:
            onSuccess(MSG_DEL_REPEAT_POST_RESULT, ToUploadRepeatManager);
            break;
        case REQ_GET_REPEAT_POST:
            onSuccess(MSG_GET_REPEAT_POST_RESULT, ToUploadRepeatManager);
            break;
        case REQ_GET_USER_NAME:
            onSuccess(MSG_GET_USER_NAME_RESULT, ToMain);
            break;
        case REQ_CHECK_VERSION:
            // A failed check is only logged and leads to the login; success is decided apart.
            always(MSG_START_LOGIN, ToMain, 0, 0, true);
            break;
        case REQ_UPDATE_VERSION:
            always(ok ? MSG_UPDATE_DOWNLOADED : MSG_UPDATE_FAILED, ToMain, 0, 0, false);
            break;
        case REQ_LOGOUT:
            route.report = !ok;
            break;
        case REQ_GET_TEXT_ADVERT:
            onSuccess(MSG_TEXT_ADVERT_RESULT, ToMain);
            break;
        case REQ_GET_GIF_ADVERT:
            // The local path decides, whatever the status; nothing is reported.
            if (!data.fileName.isEmpty())
                always(MSG_GIF_ADVERT_RESULT, ToMain, 0, 0, false);
            break;
        case REQ_CHANGE_SELF:
            always(MSG_CHANGE_SELF_RESULT, ToMain, 0, 0, false);
            break;
        case REQ_GET_USER_DATA:
            if (data.value == 0)
                onSuccess(MSG_GET_USER_DATA_RESULT, ToUserInfo);
            else if (data.value == 1)
                always(MSG_GET_USER_DATA_RESULT, ToQuerUser, codeWord, 0, false);
            break;
        case REQ_GET_REGISTER_OPEN:
            onSuccess(MSG_REGISTER_OPEN_RESULT, ToLogin, quintptr(qintptr(data.value)));
            break;
        case REQ_UPLOAD_PICTURE:
            onSuccess(MSG_UPLOAD_PICTURE_RESULT, ToUploadPic, quintptr(qintptr(data.count)));
            break;
        case REQ_GET_AUTH_STATUS:
            onSuccess(MSG_AUTH_STATUS_RESULT, ToUploadPic);
            break;
        case REQ_DOWNLOAD_FILE:
            route.report = !ok;
            if (ok && data.value == 1) {
                route.message = MSG_DOWNLOAD_FILE_RESULT;
                route.receiver = ToUploadPic;
            }
            break;
        case REQ_GET_CHAT_LOGS:
            onSuccess(MSG_GET_CHAT_LOGS_RESULT, ToChat, quintptr(qintptr(data.value)));
            break;
        case REQ_GET_LAST_CONTACT:
            onSuccess(MSG_GET_LAST_CONTACT_RESULT, ToMain);
            break;
        case REQ_GET_PERMISSION:
            always(MSG_GET_PERMISSION_RESULT, ToUploadPermisson, codeWord, qintptr(data.value),
                   false);
            break;
        case REQ_SET_PERMISSION:
            always(MSG_SET_PERMISSION_RESULT, ToUploadPermisson, codeWord, 0, false);
            break;
        case REQ_FIND_ACCOUNT:
            always(MSG_FIND_ACCOUNT_RESULT, ToFindPwd, codeWord, qintptr(data.value), false);
            break;
        default:
            // Profile updates, bulk repeat deletions and anything unknown: nothing at all.
            break;
    }
    return route;
}

bool WebNormalAdapter::IsNewerVersion(const QByteArray& offered, const QByteArray& running,
                                      bool* comparable) {
    QList<qint64> offeredNumbers;
    QList<qint64> runningNumbers;
    const bool canCompare =
        versionNumbers(offered, offeredNumbers) && versionNumbers(running, runningNumbers);
    if (comparable)
        *comparable = canCompare;
    if (!canCompare)
        return false;
    for (int i = 0; i < VersionParts; ++i) {
        if (offeredNumbers[i] != runningNumbers[i])
            return offeredNumbers[i] > runningNumbers[i];
    }
    return false;
}

WebNormalAdapter::Route WebNormalAdapter::decideUpdate(const TDataCallback_tag& data) {
    Route route;
    route.receiver = ToMain;
    route.message = MSG_START_LOGIN;

    MiscUtil* util = MiscUtil::instance();
    const QByteArray running = util ? util->fileVersion : QByteArray();
    if (GlobalValUtil* state = GlobalValUtil::instance())
        state->mNewVersion = data.versionCode;
    writeLog(LogLevel::Info, Const::kLogUpdate,
             "check new version:" + data.versionCode + " old version: " + running);

    bool comparable = false;
    const bool newer = IsNewerVersion(data.versionCode, running, &comparable);
    if (!comparable) {
        adapterLog(LogLevel::Warn, "version not comparable, no update: " + data.versionCode);
        return route;
    }
    if (!newer)
        return route;

    bool sizeOk = false;
    const qint32 size = data.size.trimmed().toInt(&sizeOk);
    if (!sizeOk || size <= 0 || !util) {
        adapterLog(LogLevel::Warn, "update offered without a usable size, no update: " + data.size);
        return route;
    }

    UpdateVersionPara prepared;
    prepared.size = size;
    prepared.url = data.downloadUrl;
    prepared.filePath = util->appInfo.fullExeNewName;
    {
        std::lock_guard guard(mUpdateLock);
        mPreparedUpdate = prepared;
        mUpdatePrepared = true;
    }
    // The download object holds the parameters at once unless a download is under way; its
    // starter takes them from the prepared copy in any case.
    mGate->runIfIdle(KindUpdateVersion, [this, &prepared] {
        mUpdateVersion->SetPara(prepared.size, prepared.url, prepared.filePath);
    });
    route.message = MSG_UPDATE_AVAILABLE;
    return route;
}

void WebNormalAdapter::OnCallback(TDataCallback_tag data) {
    if (!mGate->isOpen()) {
        adapterLog(LogLevel::Info,
                   "result dropped while closing, type " + QByteArray::number(data.type));
        return;
    }
    const int kind = kindOfType(data.type);
    Route route =
        (data.type == REQ_CHECK_VERSION && data.code == 0) ? decideUpdate(data) : routeFor(data);

    if (data.type == REQ_GET_GIF_ADVERT && route.message != 0) {
        // The main window reads the path from the global state when the message arrives.
        if (GlobalValUtil* state = GlobalValUtil::instance())
            state->mGifAdvertPath = data.fileName.toUtf8();
    }

    if (!route.report && route.message == 0)
        return;

    // The kind stays held until the message (if any) has been handled, so the next run cannot
    // overwrite what the window is about to read.
    mGate->acquire(kind);
    if (!route.report) {
        deliver(kind, route);
        return;
    }
    // The box comes first; the message follows once it has been closed. A failure that is only
    // logged continues at once on this worker.
    std::weak_ptr<RequestGate> gate = mGate;
    ReportError(data.code, data.type, [this, gate, kind, route] {
        const std::shared_ptr<RequestGate> alive = gate.lock();
        if (!alive)
            return;
        if (!alive->isOpen()) {
            alive->release(kind);
            return;
        }
        deliver(kind, route);
    });
}

void WebNormalAdapter::deliver(int kind, const Route& route) {
    if (route.message != 0) {
        const WindowHandle handle = handleOf(route.receiver);
        DeliveryReceipt receipt = mGate->receipt(kind);
        const bool posted = MessageRouter::instance().post(
            handle, route.message, route.wParam, route.lParam, QVariant::fromValue(receipt));
        if (!posted)
            adapterLog(LogLevel::Info, QByteArray("result dropped, no window for ") +
                                           Messages::messageName(route.message));
        // Only the event's copy remains; the kind is free again once it is gone.
    }
    mGate->release(kind);
}
