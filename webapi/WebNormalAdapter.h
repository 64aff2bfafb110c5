#pragma once

#include "platform/MessageRouter.h"
#include "webapi/DispatchedRequest.h"
#include "webapi/RequestGate.h"
#include "webapi/ThreadPoolManager_New.h"
#include "webapi/WebAPI_Callback.h"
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
#include "webapi/Webapi_changeSelf.h"
#include "webapi/Webapi_checkVersion.h"
#include "webapi/Webapi_delRepeatPost.h"
#include "webapi/Webapi_downloadFile.h"
#include "webapi/Webapi_getADGIF.h"
#include "webapi/Webapi_getADV.h"
#include "webapi/Webapi_getRegisterOpen.h"
#include "webapi/Webapi_getRepeatPost.h"
#include "webapi/Webapi_getSelfMsgs.h"
#include "webapi/Webapi_postData.h"
#include "webapi/Webapi_regAccount.h"
#include "webapi/Webapi_repeatPost.h"
#include "webapi/Webapi_tokenLogin.h"
#include "webapi/Webapi_updateData.h"
#include "webapi/Webapi_updateVersion.h"
#include "webapi/Webapi_uploadPicture.h"

#include "core/userinfo_tag.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The one object through which the windows start web requests (all but the message feed's).
// It owns one request object per kind and a pool of five workers. A starter copies its
// arguments (and the member's token) into its kind's request object and hands it to the pool;
// the worker delivers the result to OnCallback, which reports a failure where the kind asks for
// it and posts the result as a window message to the window registered for the kind. The window
// then reads the details from the request object (the accessors below). A start may name the
// object that asks (`replyTo`, a receiver's handle): that run's result goes to it and to nobody
// else, so two windows or sessions asking the same kind never take each other's answers; a start
// that names none goes to the window registered for the kind when the result goes. What becomes of
// each request type's result (message, window, when it is posted, whether a failure is reported
// first) is one constant table in the source, one row per type.
//
// Threads: starters, setters and mToken belong to the UI thread. Results arrive on the workers;
// a failure that needs a message box is shown on the UI thread first and its message is posted
// after the box has been closed, so no worker ever waits for the UI thread.
//
// One run per kind at a time: a start of a kind whose previous run has not ended, or whose
// result message has not yet been handled by its window, waits (with a copy of its arguments)
// and runs after that, in the order started. A window therefore always reads the result it was
// told about. A result for a window that has been closed is dropped, and the next run of its
// kind may start at once.
//
// A run remembers the login its token belongs to (LoginSession): the first refusal of the
// member's token (201, 202, 203) in the current login also tells the main window
// (MSG_LOGIN_REFUSED), besides the run's own routing. Every result also says whether the service
// answers at all (ServiceWatch), which the main window shows.
//
// The adapter is made and destroyed on the UI thread. Destroying it drops the starts still
// waiting, aborts the running exchanges and drops their results.
class WebNormalAdapter : public WebAPI_Callback {
public:
    static constexpr int WorkerCount = 5;

    WebNormalAdapter();
    ~WebNormalAdapter() override;
    WebNormalAdapter(const WebNormalAdapter&) = delete;
    WebNormalAdapter& operator=(const WebNormalAdapter&) = delete;

    // --- receivers ---------------------------------------------------------------------------
    // The windows results go to, one handle each. Each window stores its handle when it is
    // created; a slot keeps the latest window of its class and is never cleared. 0 until a window
    // registers (its results are then dropped). Set on the UI thread, read by the workers.
    enum class Receiver {
        Main,
        Login,
        RegPost,
        UserInfo,
        ShowInfo,
        Upload,
        UploadRepeatManager,
        UploadPic,
        Chat,
        UploadPermisson,
        QuerUser,
        FindPwd,
        FillUserinfo,
    };
    static constexpr int ReceiverCount = int(Receiver::FillUserinfo) + 1;

    void setReceiver(Receiver receiver, WindowHandle handle);
    WindowHandle receiver(Receiver receiver) const;

    // The windows that register through a setter of their own name.
    void SetClientMainHwnd(WindowHandle h) { setReceiver(Receiver::Main, h); }
    void SetLoginHwnd(WindowHandle h) { setReceiver(Receiver::Login, h); }
    void SetRegPostHwnd(WindowHandle h) { setReceiver(Receiver::RegPost, h); }
    void SetUserInfoHwnd(WindowHandle h) { setReceiver(Receiver::UserInfo, h); }
    void SetShowInfoHwnd(WindowHandle h) { setReceiver(Receiver::ShowInfo, h); }
    void SetUploadHwnd(WindowHandle h) { setReceiver(Receiver::Upload, h); }
    void SetUploadRepeatManagerHwnd(WindowHandle h) {
        setReceiver(Receiver::UploadRepeatManager, h);
    }
    void SetFindPwdHwnd(WindowHandle h) { setReceiver(Receiver::FindPwd, h); }

    // The logged-in member's token (UI thread); every start that carries a token copies it.
    QByteArray mToken;

    // --- starters (UI thread; each returns at once) ------------------------------------------
    void GetTextAdvert();
    void GetGifAdvert(qint32 cachedNo, const QByteArray& dir);
    void CheckVersion();
    // Runs the download the last update check prepared.
    void UpdateVersion();
    void ChangeSelf();
    void TokenLogin(const QString& userName, const QString& password, const QString& deviceId);
    void AccountLogin(const QString& userName, const QByteArray& password,
                      const QByteArray& deviceId);
    // Logs out synchronously on the calling thread and drops the outcome; nothing is delivered.
    // Bounded by the logout request's own limits, so closing the program cannot hang on it.
    void AccLogout(bool keepRepeat);
    // The same for a program that is closing: the exchange gives up after ExitLogoutLimitMs
    // (the transport notices within about a second more), so a service that does not answer
    // keeps the closing member about three seconds at most.
    void AccLogoutAtExit(bool keepRepeat);
    static constexpr qint32 ExitLogoutLimitMs = 2000;
    void RegAccount(const userinfo_tag& user);
    void CheckUser(const QString& userName);
    void GetUserName(qint32 userId);
    void GetPermission(qint32 userId);
    void SetPermission(qint32 userId, qint32 permission);
    void GetUserInfo(qint32 userId);
    // Query kind 0: a user name, for the member-profile dialog; 1: a lookup query, for the
    // member-lookup dialog.
    void GetUserData(const QString& userName, qint32 queryKind);
    void GetContact(qint32 userId, WindowHandle replyTo = 0);
    void UpdateData(qint32 msgId, qint32 action, qint32 type, qint32 newType,
                    WindowHandle replyTo = 0);
    void PostData(qint32 userId, qint32 type, const QString& content, WindowHandle replyTo = 0);
    void RepeatPost(qint32 userId, qint32 parentId, qint32 type, const QString& content,
                    qint32 timeType, qint32 timeInterval, qint32 times, WindowHandle replyTo = 0);
    void GetRepeatPost(qint32 userId, WindowHandle replyTo = 0);
    // The member's newest own messages of the view where a message of `type` stands (the caller
    // looks in them for its text).
    void GetSelfMsgs(qint32 userId, qint32 type, WindowHandle replyTo = 0);
    void DelMultiRepeatPost(qint32 userId, const QList<qint32>& ids, qint32 action,
                            WindowHandle replyTo = 0);
    void GetRegisterOpen();
    void UpdateUserinfo(UpdateUserinfoPara para);
    // The request keeps its own copy of the list.
    void UploadPicture(const QList<PictureItem>& pictures);
    void GetOnlineAuthStatus();
    void DownloadFile(qint32 kind, const QString& filePath);
    // `seq` stays with the request (chatLogsRequest().mPara) so the window can tell its pages
    // apart.
    void GetChatLogs(const QString& sender, const QString& receiver, qint64 maxMsgId, qint32 limit,
                     qint32 mode, qint64 seq = 0);
    void GetLastContact(const QString& userName);
    void FindAccout(qint32 operation, const QString& phoneNumber, const QString& authCode,
                    const QString& userName, qint32 useType);
    // "msg" of the last account-recovery reply read that far (read after its result message).
    QString GetFindAccountMsg() const;

    // --- results ---------------------------------------------------------------------------
    // On the worker that ran the request.
    void OnCallback(TDataCallback_tag data) override;
    // Logs the failure and, for the kinds the member waits for, shows its box on the UI thread.
    void ReportError(qint32 code, qint32 requestType);
    // The same; `then` runs after the box has been closed (on the UI thread), or at once on the
    // calling thread when the failure is only logged.
    void ReportError(qint32 code, qint32 requestType, std::function<void()> then);

    // Whether the offered version is newer than the running one: each is split at "." and its
    // first four numbers compared in order. False when either is not made of at least four
    // decimal numbers; `comparable` then receives false.
    static bool IsNewerVersion(const QByteArray& offered, const QByteArray& running,
                               bool* comparable = nullptr);

    // --- request objects (read a result after its message has arrived) ----------------------
    Webapi_updateVersion& updateVersionRequest() { return *mUpdateVersion; }
    Webapi_getADV& textAdvertRequest() { return *mGetAdv; }
    Webapi_getADGIF& gifAdvertRequest() { return *mGetAdGif; }
    Webapi_accountLogin& accountLoginRequest() { return *mAccountLogin; }
    Webapi_AccLogout& logoutRequest() { return *mAccLogout; }
    Webapi_GetContact& contactRequest() { return *mGetContact; }
    Webapi_GetUserInfo& userInfoRequest() { return *mGetUserInfo; }
    Webapi_GetUserData& userDataRequest() { return *mGetUserData; }
    Webapi_GetUserName& userNameRequest() { return *mGetUserName; }
    Webapi_GetPermission& getPermissionRequest() { return *mGetPermission; }
    Webapi_SetPermission& setPermissionRequest() { return *mSetPermission; }
    Webapi_postData& postDataRequest() { return *mPostData; }
    Webapi_updateData& updateDataRequest() { return *mUpdateData; }
    Webapi_repeatPost& repeatPostRequest() { return *mRepeatPost; }
    Webapi_getRepeatPost& getRepeatPostRequest() { return *mGetRepeatPost; }
    Webapi_getSelfMsgs& selfMsgsRequest() { return *mGetSelfMsgs; }
    // The deletion object of REQ_DEL_REPEAT_POST, REQ_DEL_REPEAT_ALL or REQ_DEL_MULTI_REPEAT
    // (any other type gives the last).
    Webapi_delRepeatPost& delRepeatPostRequest(qint32 requestType);
    Webapi_GetOnlineAuthStatus& authStatusRequest() { return *mGetAuthStatus; }
    Webapi_GetChatLogs& chatLogsRequest() { return *mGetChatLogs; }
    Webapi_GetLastContact& lastContactRequest() { return *mGetLastContact; }

    // Diagnostics: starts of the kind of `requestType` still waiting for their turn, and whether
    // the kind is busy (running, or its result not yet handled).
    int waitingStarts(qint32 requestType) const;
    bool isBusy(qint32 requestType) const;

private:
    // Hands the request object to the pool once the kind of `requestType` is free; `prepare`
    // writes the run's parameters into the object first. `replyTo` (0: the registered window)
    // receives the run's result.
    void start(qint32 requestType, Webapi_base_New* request, std::function<void()> prepare,
               WindowHandle replyTo = 0);
    // The logout on the calling thread; `limitMs` (0: none) tightens the request's own overall
    // limit for this run.
    void runLogout(bool keepRepeat, qint32 limitMs);
    // Posts the result message with a receipt that takes over the hold taken for the delivery,
    // so the kind stays held until the window has handled it; with `message` 0 just lets go.
    void deliver(int kind, uint message, WindowHandle receiver, quintptr wParam, qintptr lParam);
    // Success of the update check: records the offered version and decides between the update
    // (MSG_UPDATE_AVAILABLE) and the login (MSG_START_LOGIN).
    uint decideUpdate(const TDataCallback_tag& data);
    // Tells the main window when `data` is the first refusal of the current login's token.
    void noteRefusal(const TDataCallback_tag& data, int kind);
    // Notes in GlobalValUtil's ServiceWatch whether the service answered; a change is posted to
    // the main window as the feed posts its own (10031, lParam 3).
    void noteService(const TDataCallback_tag& data);

    // The gate outlives the request objects (they release their runs into it), and the pool is
    // stopped before anything else goes.
    std::shared_ptr<RequestGate> mGate;

    template <class Request>
    using Owned = std::unique_ptr<DispatchedRequest<Request>>;
    // The pooled request object for `requestType`, tied to that type's kind.
    template <class Request, class... Args>
    Owned<Request> makeRequest(qint32 requestType, Args&&... args);

    Owned<Webapi_checkVersion> mCheckVersion;
    Owned<Webapi_updateVersion> mUpdateVersion;
    Owned<Webapi_changeSelf> mChangeSelf;
    Owned<Webapi_getADV> mGetAdv;
    Owned<Webapi_getADGIF> mGetAdGif;
    Owned<Webapi_accountLogin> mAccountLogin;
    std::unique_ptr<Webapi_AccLogout> mAccLogout;  // run on the caller's thread, never pooled
    Owned<Webapi_regAccount> mRegAccount;
    Owned<Webapi_tokenLogin> mTokenLogin;
    Owned<Webapi_CheckUser> mCheckUser;
    Owned<Webapi_GetContact> mGetContact;
    Owned<Webapi_GetUserInfo> mGetUserInfo;
    Owned<Webapi_GetUserData> mGetUserData;
    Owned<Webapi_GetUserName> mGetUserName;
    Owned<Webapi_GetPermission> mGetPermission;
    Owned<Webapi_SetPermission> mSetPermission;
    Owned<Webapi_UpdateUserinfo> mUpdateUserinfo;
    Owned<Webapi_postData> mPostData;
    Owned<Webapi_updateData> mUpdateData;
    Owned<Webapi_repeatPost> mRepeatPost;
    Owned<Webapi_getRepeatPost> mGetRepeatPost;
    Owned<Webapi_getSelfMsgs> mGetSelfMsgs;
    Owned<Webapi_delRepeatPost> mDelRepeatPost;
    Owned<Webapi_delRepeatPost> mDelRepeatAll;
    Owned<Webapi_delRepeatPost> mDelMultiRepeat;
    Owned<Webapi_getRegisterOpen> mGetRegisterOpen;
    Owned<Webapi_uploadPicture> mUploadPicture;
    Owned<Webapi_GetOnlineAuthStatus> mGetAuthStatus;
    Owned<Webapi_downloadFile> mDownloadFile;
    Owned<Webapi_GetChatLogs> mGetChatLogs;
    Owned<Webapi_GetLastContact> mGetLastContact;
    Owned<Webapi_FindAccout> mFindAccout;

    // What the last update check that found a newer version prepared for the download. Written
    // on a worker, taken by the download's start; the download object itself gets it at once
    // only when no download is under way.
    std::mutex mUpdateLock;
    UpdateVersionPara mPreparedUpdate;
    bool mUpdatePrepared = false;

    // One logout at a time.
    std::mutex mLogoutLock;

    std::array<std::atomic<WindowHandle>, ReceiverCount> mReceivers{};
    // Per kind: the login (LoginSession's number) whose token the kind's current run carries; 0
    // for none. Written when the run is handed to the pool, read by its worker.
    std::vector<std::atomic<quint32>> mRunSessions;
    // Per kind: the object the current run answers (0: the window registered for the kind).
    // Written when the run is handed to the pool, read by its worker.
    std::vector<std::atomic<WindowHandle>> mRunReceivers;

    ThreadPoolManager_New mThreadPool{WorkerCount};
};
