#include "webapi/WebNormalAdapter.h"

#include "core/Constants.h"
#include "core/ErrorDisplay.h"
#include "core/GlobalValUtil.h"
#include "core/Log.h"
#include "core/LogWriter.h"
#include "core/LoginSession.h"
#include "core/Messages.h"
#include "core/MiscUtil.h"
#include "webapi/DeliveryAfterRun.h"

#include <QList>

#include <algorithm>
#include <exception>
#include <iterator>
#include <optional>

namespace {

// The client type the update check names: the desktop client.
constexpr int DesktopClientType = 1;
constexpr qint32 TextAdvertLimit = 1000;
constexpr int VersionParts = 4;

// The parameters of a request about the member `userId`, carrying the caller's token.
UserinfoPara memberPara(const QByteArray& token, qint32 userId) {
    UserinfoPara para;
    para.token = token;
    para.userid = userId;
    return para;
}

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

// Where a result goes: one of the adapter's receivers, or none.
using Receiver = WebNormalAdapter::Receiver;
using WindowSlot = std::optional<Receiver>;

// When a result message is posted.
enum class Delivery {
    None,       // never
    OnSuccess,  // only for status 0
    Always,     // on every outcome
};

// How a failure reaches the member.
enum class Failure {
    Quiet,     // only through the message (the window words the status itself)
    Reported,  // the error table first (a box where the member waits, else the log), then the
               // message
};

// What a message parameter carries.
enum class Param { Zero, Code, Value, Count };

// What becomes of one result.
struct Route {
    bool report = false;  // the error table first
    uint message = 0;     // 0: nothing is posted
    WindowSlot receiver;
    quintptr wParam = 0;
    qintptr lParam = 0;
};

struct RequestRow;
// The few rows whose outcome depends on more than the status adjust the route the row gave.
using Adjust = void (*)(const RequestRow& row, const TDataCallback_tag& data, Route& route);

// One row per request type; a row's index is its kind (one request object, one run at a time).
struct RequestRow {
    qint32 type;
    uint message;
    WindowSlot receiver;
    Delivery delivery;
    Failure failure;
    Param wParam;
    Param lParam;
    Adjust adjust;
};

qintptr paramValue(Param param, const TDataCallback_tag& data) {
    switch (param) {
        case Param::Code:
            // A negative client status stays negative when the receiver reads it back as an int.
            return qintptr(data.code);
        case Param::Value:
            return qintptr(data.value);
        case Param::Count:
            return qintptr(data.count);
        case Param::Zero:
            break;
    }
    return 0;
}

Route routeOf(const RequestRow& row, const TDataCallback_tag& data) {
    const bool ok = data.code == 0;
    Route route;
    route.report = row.failure == Failure::Reported && !ok;
    if (row.delivery == Delivery::Always || (row.delivery == Delivery::OnSuccess && ok)) {
        route.message = row.message;
        route.receiver = row.receiver;
        route.wParam = quintptr(paramValue(row.wParam, data));
        route.lParam = paramValue(row.lParam, data);
    }
    return route;
}

// The download's outcome decides between its two messages.
void updateOutcome(const RequestRow&, const TDataCallback_tag& data, Route& route) {
    route.message = data.code == 0 ? MSG_UPDATE_DOWNLOADED : MSG_UPDATE_FAILED;
}

// The local path decides, whatever the status.
void gifNeedsPath(const RequestRow&, const TDataCallback_tag& data, Route& route) {
    if (data.fileName.isEmpty())
        route = Route();
}

// Query kind 0 answers the profile dialog on success; 1 answers the lookup dialog always, with
// the status; any other kind goes nowhere.
void userDataByQuery(const RequestRow& row, const TDataCallback_tag& data, Route& route) {
    if (data.value == 0)
        return;
    route = Route();
    if (data.value == 1) {
        route.message = row.message;
        route.receiver = Receiver::QuerUser;
        route.wParam = quintptr(paramValue(Param::Code, data));
    }
}

// A publish without an answer is not reported as a failure: the dialog tells the member that
// the result is unknown and looks for the message before offering to send it again.
void publishOutcome(const RequestRow&, const TDataCallback_tag& data, Route& route) {
    if (Webapi_postData::IsUnanswered(data.code))
        route.report = false;
}

// A repeat schedule the service refused shows the service's reason, as any refusal does; one
// without an answer is worded by the publishing side, which looks for it before offering it again.
void repeatOutcome(const RequestRow&, const TDataCallback_tag& data, Route& route) {
    if (Webapi_postData::IsUnanswered(data.code))
        route.report = false;
}

// Only a download of kind 1 is announced to the picture window.
void fileOfKindOne(const RequestRow&, const TDataCallback_tag& data, Route& route) {
    if (data.value != 1) {
        route.message = 0;
        route.receiver.reset();
    }
}

using R = Receiver;
using enum Delivery;
using enum Param;
constexpr Failure Quiet = Failure::Quiet;
constexpr Failure Reported = Failure::Reported;

// clang-format off
constexpr RequestRow RequestTable[] = {
    // type                   message                      receiver                delivery   failure   wParam lParam adjust
    // A failed check leads to the login; success is decided by the adapter.
    {REQ_CHECK_VERSION,       MSG_START_LOGIN,             R::Main,                Always,    Reported, Zero,  Zero,  nullptr},
    {REQ_UPDATE_VERSION,      MSG_UPDATE_DOWNLOADED,       R::Main,                Always,    Quiet,    Zero,  Zero,  updateOutcome},
    {REQ_CHANGE_SELF,         MSG_CHANGE_SELF_RESULT,      R::Main,                Always,    Quiet,    Zero,  Zero,  nullptr},
    {REQ_GET_TEXT_ADVERT,     MSG_TEXT_ADVERT_RESULT,      R::Main,                OnSuccess, Reported, Zero,  Zero,  nullptr},
    {REQ_GET_GIF_ADVERT,      MSG_GIF_ADVERT_RESULT,       R::Main,                Always,    Quiet,    Zero,  Zero,  gifNeedsPath},
    {REQ_LOGIN,               MSG_LOGIN_RESULT,            R::Login,               Always,    Reported, Zero,  Code,  nullptr},
    {REQ_LOGOUT,              0,                           std::nullopt,           None,      Reported, Zero,  Zero,  nullptr},
    {REQ_REGISTER,            MSG_REGISTER_RESULT,         R::RegPost,             Always,    Reported, Zero,  Code,  nullptr},
    {REQ_TOKEN_LOGIN,         MSG_TOKEN_LOGIN_RESULT,      R::Main,                Always,    Reported, Zero,  Code,  nullptr},
    {REQ_CHECK_USER,          MSG_CHECK_USER_RESULT,       R::RegPost,             OnSuccess, Reported, Zero,  Value, nullptr},
    // The detail dialog says in itself why the contact data is missing: no box, which would also
    // come for a dialog closed meanwhile.
    {REQ_GET_CONTACT,         MSG_GET_CONTACT_RESULT,      R::ShowInfo,            Always,    Quiet,    Code,  Zero,  nullptr},
    {REQ_GET_USER_INFO,       MSG_GET_USER_INFO_RESULT,    R::UserInfo,            OnSuccess, Reported, Zero,  Zero,  nullptr},
    {REQ_GET_USER_DATA,       MSG_GET_USER_DATA_RESULT,    R::UserInfo,            OnSuccess, Reported, Zero,  Zero,  userDataByQuery},
    {REQ_GET_USER_NAME,       MSG_GET_USER_NAME_RESULT,    R::Main,                OnSuccess, Reported, Zero,  Zero,  nullptr},
    {REQ_GET_PERMISSION,      MSG_GET_PERMISSION_RESULT,   R::UploadPermisson,     Always,    Quiet,    Code,  Value, nullptr},
    {REQ_SET_PERMISSION,      MSG_SET_PERMISSION_RESULT,   R::UploadPermisson,     Always,    Quiet,    Code,  Zero,  nullptr},
    {REQ_UPDATE_USERINFO,     MSG_UPDATE_USERINFO_RESULT,  R::FillUserinfo,        Always,    Reported, Code,  Zero,  nullptr},
    // Every end of a publish reaches the dialog (a refusal after its box), so it knows when
    // the next one may go; an end without an answer goes to the dialog without a box.
    {REQ_POST_DATA,           MSG_POST_DATA_RESULT,        R::Upload,              Always,    Reported, Code,  Zero,  publishOutcome},
    {REQ_UPDATE_DATA,         MSG_UPDATE_DATA_RESULT,      R::ShowInfo,            OnSuccess, Reported, Zero,  Zero,  nullptr},
    // Every end of a schedule reaches the publishing side (a refusal after its box): the message
    // is published, only its repeats are not (or not known to be).
    {REQ_REPEAT_POST,         MSG_REPEAT_POST_RESULT,      R::Upload,              Always,    Reported, Code,  Zero,  repeatOutcome},
    {REQ_GET_REPEAT_POST,     MSG_GET_REPEAT_POST_RESULT,  R::UploadRepeatManager, OnSuccess, Reported, Zero,  Zero,  nullptr},
    {REQ_DEL_REPEAT_POST,     MSG_DEL_REPEAT_POST_RESULT,  R::UploadRepeatManager, OnSuccess, Reported, Zero,  Zero,  nullptr},
    {REQ_DEL_REPEAT_ALL,      0,                           std::nullopt,           None,      Quiet,    Zero,  Zero,  nullptr},
    // The manager removes its rows only when the service confirmed, and words a failure itself.
    {REQ_DEL_MULTI_REPEAT,    MSG_DEL_REPEAT_POST_RESULT,  R::UploadRepeatManager, Always,    Quiet,    Code,  Zero,  nullptr},
    {REQ_GET_REGISTER_OPEN,   MSG_REGISTER_OPEN_RESULT,    R::Login,               OnSuccess, Reported, Value, Zero,  nullptr},
    {REQ_UPLOAD_PICTURE,      MSG_UPLOAD_PICTURE_RESULT,   R::UploadPic,           OnSuccess, Reported, Count, Zero,  nullptr},
    {REQ_GET_AUTH_STATUS,     MSG_AUTH_STATUS_RESULT,      R::UploadPic,           OnSuccess, Reported, Zero,  Zero,  nullptr},
    {REQ_DOWNLOAD_FILE,       MSG_DOWNLOAD_FILE_RESULT,    R::UploadPic,           OnSuccess, Reported, Zero,  Zero,  fileOfKindOne},
    {REQ_GET_CHAT_LOGS,       MSG_GET_CHAT_LOGS_RESULT,    R::Chat,                OnSuccess, Reported, Value, Zero,  nullptr},
    {REQ_GET_LAST_CONTACT,    MSG_GET_LAST_CONTACT_RESULT, R::Main,                OnSuccess, Reported, Zero,  Zero,  nullptr},
    {REQ_FIND_ACCOUNT,        MSG_FIND_ACCOUNT_RESULT,     R::FindPwd,             Always,    Quiet,    Code,  Value, nullptr},
    // The publish dialog words the outcome of its own check.
    {REQ_GET_SELF_MSGS,       MSG_SELF_MSGS_RESULT,        R::Upload,              Always,    Quiet,    Code,  Zero,  nullptr},
};
// clang-format on

constexpr int KindCount = int(std::size(RequestTable));

// The kind (row) of a request type; -1 for a type the adapter does not start.
constexpr int kindOfType(qint32 requestType) {
    for (int kind = 0; kind < KindCount; ++kind) {
        if (RequestTable[kind].type == requestType)
            return kind;
    }
    return -1;
}

// The routing of a result record; the update check's success is decided by the adapter.
Route routeFor(const TDataCallback_tag& data) {
    const int kind = kindOfType(data.type);
    if (kind < 0)
        return Route();
    const RequestRow& row = RequestTable[kind];
    Route route = routeOf(row, data);
    if (row.adjust)
        row.adjust(row, data, route);
    return route;
}

}  // namespace

template <class Request, class... Args>
WebNormalAdapter::Owned<Request> WebNormalAdapter::makeRequest(qint32 requestType, Args&&... args) {
    return std::make_unique<DispatchedRequest<Request>>(mGate.get(), kindOfType(requestType), this,
                                                        std::forward<Args>(args)...);
}

WebNormalAdapter::WebNormalAdapter()
    : mGate(std::make_shared<RequestGate>(KindCount)),
      mCheckVersion(makeRequest<Webapi_checkVersion>(REQ_CHECK_VERSION)),
      mUpdateVersion(makeRequest<Webapi_updateVersion>(REQ_UPDATE_VERSION)),
      mChangeSelf(makeRequest<Webapi_changeSelf>(REQ_CHANGE_SELF)),
      mGetAdv(makeRequest<Webapi_getADV>(REQ_GET_TEXT_ADVERT)),
      mGetAdGif(makeRequest<Webapi_getADGIF>(REQ_GET_GIF_ADVERT)),
      mAccountLogin(makeRequest<Webapi_accountLogin>(REQ_LOGIN)),
      mAccLogout(std::make_unique<Webapi_AccLogout>(this)),
      mRegAccount(makeRequest<Webapi_regAccount>(REQ_REGISTER)),
      mTokenLogin(makeRequest<Webapi_tokenLogin>(REQ_TOKEN_LOGIN)),
      mCheckUser(makeRequest<Webapi_CheckUser>(REQ_CHECK_USER)),
      mGetContact(makeRequest<Webapi_GetContact>(REQ_GET_CONTACT)),
      mGetUserInfo(makeRequest<Webapi_GetUserInfo>(REQ_GET_USER_INFO)),
      mGetUserData(makeRequest<Webapi_GetUserData>(REQ_GET_USER_DATA)),
      mGetUserName(makeRequest<Webapi_GetUserName>(REQ_GET_USER_NAME)),
      mGetPermission(makeRequest<Webapi_GetPermission>(REQ_GET_PERMISSION)),
      mSetPermission(makeRequest<Webapi_SetPermission>(REQ_SET_PERMISSION)),
      mUpdateUserinfo(makeRequest<Webapi_UpdateUserinfo>(REQ_UPDATE_USERINFO)),
      mPostData(makeRequest<Webapi_postData>(REQ_POST_DATA)),
      mUpdateData(makeRequest<Webapi_updateData>(REQ_UPDATE_DATA)),
      mRepeatPost(makeRequest<Webapi_repeatPost>(REQ_REPEAT_POST)),
      mGetRepeatPost(makeRequest<Webapi_getRepeatPost>(REQ_GET_REPEAT_POST)),
      mGetSelfMsgs(makeRequest<Webapi_getSelfMsgs>(REQ_GET_SELF_MSGS)),
      mDelRepeatPost(makeRequest<Webapi_delRepeatPost>(REQ_DEL_REPEAT_POST, REQ_DEL_REPEAT_POST)),
      mDelRepeatAll(makeRequest<Webapi_delRepeatPost>(REQ_DEL_REPEAT_ALL, REQ_DEL_REPEAT_ALL)),
      mDelMultiRepeat(
          makeRequest<Webapi_delRepeatPost>(REQ_DEL_MULTI_REPEAT, REQ_DEL_MULTI_REPEAT)),
      mGetRegisterOpen(makeRequest<Webapi_getRegisterOpen>(REQ_GET_REGISTER_OPEN)),
      mUploadPicture(makeRequest<Webapi_uploadPicture>(REQ_UPLOAD_PICTURE)),
      mGetAuthStatus(makeRequest<Webapi_GetOnlineAuthStatus>(REQ_GET_AUTH_STATUS)),
      mDownloadFile(makeRequest<Webapi_downloadFile>(REQ_DOWNLOAD_FILE)),
      mGetChatLogs(makeRequest<Webapi_GetChatLogs>(REQ_GET_CHAT_LOGS)),
      mGetLastContact(makeRequest<Webapi_GetLastContact>(REQ_GET_LAST_CONTACT)),
      mFindAccout(makeRequest<Webapi_FindAccout>(REQ_FIND_ACCOUNT)),
      mRunSessions(KindCount),
      mRunReceivers(KindCount) {}

WebNormalAdapter::~WebNormalAdapter() {
    // Nothing new starts and nothing more is delivered; the running exchanges are cut short and
    // the workers joined before the request objects go.
    mGate->close();
    mThreadPool.Stop();
}

// --- receivers -----------------------------------------------------------------------------

void WebNormalAdapter::setReceiver(Receiver receiver, WindowHandle handle) {
    mReceivers[std::size_t(receiver)] = handle;
}

WindowHandle WebNormalAdapter::receiver(Receiver receiver) const {
    return mReceivers[std::size_t(receiver)].load();
}

// --- starters ------------------------------------------------------------------------------

void WebNormalAdapter::start(qint32 requestType, Webapi_base_New* request,
                             std::function<void()> prepare, WindowHandle replyTo) {
    const int kind = kindOfType(requestType);
    // Read on the UI thread with the starter's copy of the token, so the two belong together.
    const GlobalValUtil* state = GlobalValUtil::instance();
    const quint32 session = state ? state->mLoginSession.current() : 0;
    const bool accepted =
        mGate->submit(kind, [this, kind, session, replyTo, request, prepare = std::move(prepare)] {
            mRunSessions[std::size_t(kind)] = session;
            mRunReceivers[std::size_t(kind)] = replyTo;
            if (prepare)
                prepare();
            mThreadPool.StartRequest(request);
        });
    if (!accepted)
        adapterLog(LogLevel::Warn, "request not started: the dispatcher is closing");
}

void WebNormalAdapter::GetTextAdvert() {
    start(REQ_GET_TEXT_ADVERT, mGetAdv.get(), [this] { mGetAdv->mLimit = TextAdvertLimit; });
}

void WebNormalAdapter::GetGifAdvert(qint32 cachedNo, const QByteArray& dir) {
    start(REQ_GET_GIF_ADVERT, mGetAdGif.get(),
          [this, cachedNo, dir] { mGetAdGif->SetPara(cachedNo, dir); });
}

void WebNormalAdapter::CheckVersion() {
    start(REQ_CHECK_VERSION, mCheckVersion.get(),
          [this] { mCheckVersion->SetType(DesktopClientType); });
}

void WebNormalAdapter::UpdateVersion() {
    start(REQ_UPDATE_VERSION, mUpdateVersion.get(), [this] {
        // What the update check prepared, also when it arrived while a download was running.
        std::lock_guard guard(mUpdateLock);
        if (mUpdatePrepared)
            mUpdateVersion->SetPara(mPreparedUpdate.size, mPreparedUpdate.url,
                                    mPreparedUpdate.filePath);
    });
}

void WebNormalAdapter::ChangeSelf() {
    start(REQ_CHANGE_SELF, mChangeSelf.get(), {});
}

void WebNormalAdapter::TokenLogin(const QString& userName, const QString& password,
                                  const QString& deviceId) {
    TokenLoginPara para;
    para.token = mToken;
    para.username = userName;
    para.password = password;
    para.deviceid = deviceId;
    start(REQ_TOKEN_LOGIN, mTokenLogin.get(), [this, para] { mTokenLogin->mPara = para; });
}

void WebNormalAdapter::AccountLogin(const QString& userName, const QByteArray& password,
                                    const QByteArray& deviceId) {
    start(REQ_LOGIN, mAccountLogin.get(), [this, userName, password, deviceId] {
        mAccountLogin->SetPara(userName, password, deviceId);
    });
}

void WebNormalAdapter::AccLogout(bool keepRepeat) {
    runLogout(keepRepeat, 0);
}

void WebNormalAdapter::AccLogoutAtExit(bool keepRepeat) {
    runLogout(keepRepeat, ExitLogoutLimitMs);
}

void WebNormalAdapter::runLogout(bool keepRepeat, qint32 limitMs) {
    std::lock_guard guard(mLogoutLock);
    mAccLogout->mPara.token = mToken;
    mAccLogout->mPara.keepRepeat = keepRepeat;
    const qint32 ordinary = mAccLogout->mOverallLimit;
    if (limitMs > 0)
        mAccLogout->mOverallLimit = ordinary > 0 ? std::min(ordinary, limitMs) : limitMs;
    // Bounded by the request's overall limit, and it keeps its own failures in; the outcome is
    // not reported anywhere: the member is leaving either way.
    mAccLogout->DoRequest();
    mAccLogout->mOverallLimit = ordinary;
}

void WebNormalAdapter::RegAccount(const userinfo_tag& user) {
    start(REQ_REGISTER, mRegAccount.get(), [this, user] { mRegAccount->SetPara(user); });
}

void WebNormalAdapter::CheckUser(const QString& userName) {
    start(REQ_CHECK_USER, mCheckUser.get(),
          [this, userName] { mCheckUser->mPara.username = userName; });
}

void WebNormalAdapter::GetUserName(qint32 userId) {
    const UserinfoPara para = memberPara(mToken, userId);
    start(REQ_GET_USER_NAME, mGetUserName.get(), [this, para] { mGetUserName->mPara = para; });
}

void WebNormalAdapter::GetPermission(qint32 userId) {
    const UserinfoPara para = memberPara(mToken, userId);
    start(REQ_GET_PERMISSION, mGetPermission.get(), [this, para] { mGetPermission->mPara = para; });
}

void WebNormalAdapter::SetPermission(qint32 userId, qint32 permission) {
    SetPermissionPara para;
    static_cast<UserinfoPara&>(para) = memberPara(mToken, userId);
    para.permission = permission;
    start(REQ_SET_PERMISSION, mSetPermission.get(), [this, para] { mSetPermission->mPara = para; });
}

void WebNormalAdapter::GetUserInfo(qint32 userId) {
    const UserinfoPara para = memberPara(mToken, userId);
    start(REQ_GET_USER_INFO, mGetUserInfo.get(), [this, para] { mGetUserInfo->mPara = para; });
}

void WebNormalAdapter::GetUserData(const QString& userName, qint32 queryKind) {
    UserDataPara para;
    para.token = mToken;
    para.username = userName;
    para.qtype = queryKind;
    start(REQ_GET_USER_DATA, mGetUserData.get(), [this, para] { mGetUserData->mPara = para; });
}

void WebNormalAdapter::GetContact(qint32 userId, WindowHandle replyTo) {
    const UserinfoPara para = memberPara(mToken, userId);
    start(
        REQ_GET_CONTACT, mGetContact.get(), [this, para] { mGetContact->mPara = para; }, replyTo);
}

void WebNormalAdapter::UpdateData(qint32 msgId, qint32 action, qint32 type, qint32 newType,
                                  WindowHandle replyTo) {
    UpdateMsgPara para;
    para.token = mToken;
    para.id = msgId;
    para.action = action;
    para.type = type;
    para.newType = newType;
    start(
        REQ_UPDATE_DATA, mUpdateData.get(), [this, para] { mUpdateData->mPara = para; }, replyTo);
}

void WebNormalAdapter::PostData(qint32 userId, qint32 type, const QString& content,
                                WindowHandle replyTo) {
    UploadMsgPara para;
    para.token = mToken;
    para.userid = userId;
    para.type = type;
    para.content = content;
    start(
        REQ_POST_DATA, mPostData.get(), [this, para] { mPostData->mPara = para; }, replyTo);
}

void WebNormalAdapter::RepeatPost(qint32 userId, qint32 parentId, qint32 type,
                                  const QString& content, qint32 timeType, qint32 timeInterval,
                                  qint32 times, WindowHandle replyTo) {
    RepeatUploadPara para;
    para.token = mToken;
    para.userid = userId;
    para.parentid = parentId;
    para.type = type;
    para.content = content;
    para.timeType = timeType;
    para.timeInterval = timeInterval;
    para.times = times;
    start(
        REQ_REPEAT_POST, mRepeatPost.get(), [this, para] { mRepeatPost->mPara = para; }, replyTo);
}

void WebNormalAdapter::GetRepeatPost(qint32 userId, WindowHandle replyTo) {
    RepeatBasePara para;
    para.token = mToken;
    para.userid = userId;
    start(
        REQ_GET_REPEAT_POST, mGetRepeatPost.get(), [this, para] { mGetRepeatPost->mPara = para; },
        replyTo);
}

void WebNormalAdapter::GetSelfMsgs(qint32 userId, qint32 type, WindowHandle replyTo) {
    SelfMsgsPara para;
    para.token = mToken;
    para.userid = userId;
    para.type = type;
    start(
        REQ_GET_SELF_MSGS, mGetSelfMsgs.get(), [this, para] { mGetSelfMsgs->mPara = para; },
        replyTo);
}

void WebNormalAdapter::DelMultiRepeatPost(qint32 userId, const QList<qint32>& ids, qint32 action,
                                          WindowHandle replyTo) {
    DeleteRepeatPara para;
    para.token = mToken;
    para.userid = userId;
    para.id = 0;
    para.ids = ids;
    para.action = action;
    start(
        REQ_DEL_MULTI_REPEAT, mDelMultiRepeat.get(),
        [this, para] { mDelMultiRepeat->mPara = para; }, replyTo);
}

void WebNormalAdapter::GetRegisterOpen() {
    start(REQ_GET_REGISTER_OPEN, mGetRegisterOpen.get(), {});
}

void WebNormalAdapter::UpdateUserinfo(UpdateUserinfoPara para) {
    para.token = mToken;
    start(REQ_UPDATE_USERINFO, mUpdateUserinfo.get(),
          [this, para] { mUpdateUserinfo->SetPara(para); });
}

void WebNormalAdapter::UploadPicture(const QList<PictureItem>& pictures) {
    start(REQ_UPLOAD_PICTURE, mUploadPicture.get(),
          [this, pictures] { mUploadPicture->SetPictures(pictures); });
}

void WebNormalAdapter::GetOnlineAuthStatus() {
    const QByteArray token = mToken;
    start(REQ_GET_AUTH_STATUS, mGetAuthStatus.get(),
          [this, token] { mGetAuthStatus->mToken = token; });
}

void WebNormalAdapter::DownloadFile(qint32 kind, const QString& filePath) {
    const QString token = QString::fromUtf8(mToken);
    start(REQ_DOWNLOAD_FILE, mDownloadFile.get(),
          [this, token, kind, filePath] { mDownloadFile->SetPara(token, kind, filePath); });
}

void WebNormalAdapter::GetChatLogs(const QString& sender, const QString& receiver, qint64 maxMsgId,
                                   qint32 limit, qint32 mode, qint64 seq) {
    GetChatLogsPara para;
    para.token = mToken;
    para.sender = sender;
    para.receiver = receiver;
    para.maxMsgId = maxMsgId;
    para.limit = limit;
    para.mode = mode;
    para.seq = seq;
    start(REQ_GET_CHAT_LOGS, mGetChatLogs.get(), [this, para] { mGetChatLogs->SetPara(para); });
}

void WebNormalAdapter::GetLastContact(const QString& userName) {
    const QByteArray token = mToken;
    start(REQ_GET_LAST_CONTACT, mGetLastContact.get(),
          [this, token, userName] { mGetLastContact->SetPara(token, userName); });
}

void WebNormalAdapter::FindAccout(qint32 operation, const QString& phoneNumber,
                                  const QString& authCode, const QString& userName,
                                  qint32 useType) {
    start(REQ_FIND_ACCOUNT, mFindAccout.get(),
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

uint WebNormalAdapter::decideUpdate(const TDataCallback_tag& data) {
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
        return MSG_START_LOGIN;
    }
    if (!newer)
        return MSG_START_LOGIN;

    bool sizeOk = false;
    const qint32 size = data.size.trimmed().toInt(&sizeOk);
    if (!sizeOk || size <= 0 || !util) {
        adapterLog(LogLevel::Warn, "update offered without a usable size, no update: " + data.size);
        return MSG_START_LOGIN;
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
    mGate->runIfIdle(kindOfType(REQ_UPDATE_VERSION), [this, &prepared] {
        mUpdateVersion->SetPara(prepared.size, prepared.url, prepared.filePath);
    });
    return MSG_UPDATE_AVAILABLE;
}

void WebNormalAdapter::OnCallback(TDataCallback_tag data) {
    if (!mGate->isOpen()) {
        adapterLog(LogLevel::Info,
                   "result dropped while closing, type " + QByteArray::number(data.type));
        return;
    }
    const int kind = kindOfType(data.type);
    noteRefusal(data, kind);
    noteService(data);
    Route route = routeFor(data);
    if (data.type == REQ_CHECK_VERSION && data.code == 0)
        route.message = decideUpdate(data);

    if (data.type == REQ_GET_GIF_ADVERT && route.message != 0) {
        // The main window reads the path from the global state when the message arrives.
        if (GlobalValUtil* state = GlobalValUtil::instance())
            state->mGifAdvertPath = data.fileName.toUtf8();
    }

    if (!route.report && route.message == 0)
        return;

    // The kind stays held until the message (if any) has been handled, so the next run cannot
    // overwrite what the window is about to read. The result goes to the object that asked for
    // it; for a run that named none, the window is looked up when the message goes.
    mGate->acquire(kind);
    const WindowHandle asker = kind >= 0 ? mRunReceivers[std::size_t(kind)].load() : 0;
    const auto post = [this, kind, route, asker] {
        const WindowHandle to = !route.receiver ? 0
                                : asker != 0    ? asker
                                                : receiver(*route.receiver);
        deliver(kind, route.message, to, route.wParam, route.lParam);
    };
    // Sent once the run has let go of the kind (DeliveryAfterRun), so the window can start the
    // kind's next run at once.
    if (!route.report) {
        DeliveryAfterRun::send(post);
        return;
    }
    // The box comes first; the message follows once it has been closed. A failure that is only
    // logged continues at once on this worker.
    std::weak_ptr<RequestGate> gate = mGate;
    ReportError(data.code, data.type, [gate, kind, post] {
        const std::shared_ptr<RequestGate> alive = gate.lock();
        if (!alive)
            return;
        if (!alive->isOpen()) {
            alive->release(kind);
            return;
        }
        DeliveryAfterRun::send(post);
    });
}

void WebNormalAdapter::noteRefusal(const TDataCallback_tag& data, int kind) {
    GlobalValUtil* state = GlobalValUtil::instance();
    if (!state || kind < 0 || !LoginSession::isRefusal(data.code))
        return;
    // A kind run by no starter (the logout) carries no session, and never counts.
    const quint32 session = mRunSessions[std::size_t(kind)].load();
    if (!state->mLoginSession.noteRefusal(session, QDateTime::currentDateTime()))
        return;
    adapterLog(LogLevel::Warn, "the service refuses the login, code " +
                                   QByteArray::number(data.code) + ", type " +
                                   QByteArray::number(data.type));
    Messages::postWindow(receiver(Receiver::Main), MSG_LOGIN_REFUSED, quintptr(data.code));
}

void WebNormalAdapter::noteService(const TDataCallback_tag& data) {
    GlobalValUtil* state = GlobalValUtil::instance();
    if (!state)
        return;
    // These kinds also fetch a file from a place the service names: their missing answer may be
    // that place's, so only their answers count.
    const bool fetchesElsewhere = data.type == REQ_UPDATE_VERSION ||
                                  data.type == REQ_GET_GIF_ADVERT || data.type == REQ_DOWNLOAD_FILE;
    if (fetchesElsewhere && ErrorDisplay::isTransportFailure(data.code))
        return;
    if (!state->mServiceWatch.noteResult(data.code, QDateTime::currentDateTime()))
        return;
    const bool answering = state->mServiceWatch.state().answering;
    adapterLog(
        answering ? LogLevel::Info : LogLevel::Warn,
        (answering ? "the service answers again, type " : "the service does not answer, type ") +
            QByteArray::number(data.type));
    // The main window shows the state, as it does for the feed's results.
    Messages::postWindow(receiver(Receiver::Main), MSG_LIST_DATA_CHANGED, 0, 3);
}

void WebNormalAdapter::deliver(int kind, uint message, WindowHandle receiver, quintptr wParam,
                               qintptr lParam) {
    if (message == 0) {
        mGate->release(kind);
        return;
    }
    // The receipt takes over the delivery's hold before the message goes, and the event keeps its
    // only copy: once the window has handled the message nothing of this thread holds the kind
    // any more, so the window's next start of the kind runs at once instead of waiting for this
    // worker.
    QVariant payload = QVariant::fromValue(mGate->handOver(kind));
    const bool posted =
        MessageRouter::instance().post(receiver, message, wParam, lParam, std::move(payload));
    if (!posted)
        adapterLog(LogLevel::Info,
                   QByteArray("result dropped, no window for ") + Messages::messageName(message));
}
