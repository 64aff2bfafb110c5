/*
 * Tests WebNormalAdapter, which starts service requests on a worker pool and turns each result
 * into a message posted to a registered window, sometimes with a message box and an error log line
 * first. RecordingWindow stands in for each window and records every message with its thread and
 * the number of boxes already shown. Posting a sentinel and waiting for it proves that all earlier
 * posts have arrived. The fixture registers one window per slot and sets a token. Routing is
 * tested by calling OnCallback directly. Real runs against the fake service cover the thread hop,
 * busy kinds, closed windows, logout bounds and teardown.
 */
#include "webapi/WebNormalAdapter.h"

#include "core/GlobalValUtil.h"
#include "core/LoginSession.h"
#include "core/Messages.h"
#include "core/MiscUtil.h"
#include "platform/MessageEvent.h"
#include "platform/MessageRouter.h"
#include "tests/support/TestSupport.h"
#include "tests/webapi/RecordingCallback.h"
#include "tests/webapi/WebapiTestEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QTcpServer>
#include <QThread>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

// Posted after the messages under test: once it has arrived, everything posted before it has.
constexpr uint kSentinel = 0x7FF0;

// A window as the dispatcher sees it: a registered receiver that records every message.
class RecordingWindow : public QObject {
public:
    // A snapshot taken as each message is handled; boxesShownBefore lets a test tell whether a box
    // came before the message.
    struct Message {
        uint message = 0;
        quintptr wParam = 0;
        qintptr lParam = 0;
        bool onUiThread = false;
        int boxesShownBefore = 0;
    };

    // The handle is what the adapter posts to; each window gets its own.
    RecordingWindow() { handle = MessageRouter::instance().registerReceiver(this); }

    // Messages other than the sentinel.
    QList<Message> messages;
    // Set by the sentinel and reset by clear, so each flushWindows waits for a sentinel of its
    // own.
    bool sentinelSeen = false;
    WindowHandle handle = 0;
    // Runs while a message is handled, like a window's message map.
    std::function<void(const Message&)> onMessage;

    void clear() {
        messages.clear();
        sentinelSeen = false;
    }

protected:
    // Events that are not MessageEvents go to the QObject default; the sentinel is noted but not
    // recorded.
    bool event(QEvent* event) override {
        const MessageEvent* message = MessageEvent::cast(event);
        if (!message)
            return QObject::event(event);
        if (message->message == kSentinel) {
            sentinelSeen = true;
            return true;
        }
        Message seen;
        seen.message = message->message;
        seen.wParam = message->wParam;
        seen.lParam = message->lParam;
        // Compares with the application's thread, which is the UI thread here.
        seen.onUiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        // Read before onMessage runs, so anything the hook does is not counted.
        seen.boxesShownBefore = WebapiTestEnvironment::get().boxCount();
        messages.append(seen);
        if (onMessage)
            onMessage(seen);
        return true;
    }
};

// The receiver slots of the dispatcher.
enum Slot {
    Main,
    Login,
    RegPost,
    UserInfo,
    ShowInfo,
    Upload,
    RepeatManager,
    UploadPic,
    Chat,
    Permission,
    QuerUser,
    FindPwd,
    FillUserinfo,
    SlotCount,
    Nobody = SlotCount
};

// slot must be 0 to SlotCount: Nobody maps to names[13], "nobody"; there is no bounds check.
const char* slotName(int slot) {
    static const char* const names[] = {
        "main",      "login", "regPost",    "userInfo", "showInfo", "upload",       "repeatManager",
        "uploadPic", "chat",  "permission", "querUser", "findPwd",  "fillUserinfo", "nobody"};
    return names[slot];
}

class WebNormalAdapterTest : public ::testing::Test {
protected:
    // The environment is reset and the service marked as answering before the adapter exists, so
    // no earlier test's state reaches it.
    void SetUp() override {
        env().reset();
        // Each test starts with a service that answers, whatever the one before left.
        GlobalValUtil::instance()->mServiceWatch.noteResult(0, QDateTime::currentDateTime());
        adapter = std::make_unique<WebNormalAdapter>();
        for (auto& window : windows)
            window = std::make_unique<RecordingWindow>();
        // Slots are registered through both the named setters and setReceiver; together they cover
        // every slot.
        adapter->SetClientMainHwnd(windows[Main]->handle);
        adapter->SetLoginHwnd(windows[Login]->handle);
        adapter->SetRegPostHwnd(windows[RegPost]->handle);
        adapter->SetUserInfoHwnd(windows[UserInfo]->handle);
        adapter->SetShowInfoHwnd(windows[ShowInfo]->handle);
        adapter->SetUploadHwnd(windows[Upload]->handle);
        adapter->SetUploadRepeatManagerHwnd(windows[RepeatManager]->handle);
        adapter->SetFindPwdHwnd(windows[FindPwd]->handle);
        using Receiver = WebNormalAdapter::Receiver;
        adapter->setReceiver(Receiver::UploadPic, windows[UploadPic]->handle);
        adapter->setReceiver(Receiver::Chat, windows[Chat]->handle);
        adapter->setReceiver(Receiver::UploadPermisson, windows[Permission]->handle);
        adapter->setReceiver(Receiver::QuerUser, windows[QuerUser]->handle);
        adapter->setReceiver(Receiver::FillUserinfo, windows[FillUserinfo]->handle);
        // A known token, which the starter tests expect in each request.
        adapter->mToken = "tok-4711";
    }

    void TearDown() override {
        // The adapter is destroyed before the environment is reset; the windows go after it, when
        // the fixture members are destroyed.
        adapter.reset();
        env().reset();
    }

    static WebapiTestEnvironment& env() { return WebapiTestEnvironment::get(); }

    void clearWindows() {
        // A null entry is a window a test has closed, and is skipped.
        for (auto& window : windows) {
            if (window)
                window->clear();
        }
    }

    // Waits until everything posted so far has reached the windows that are still open.
    bool flushWindows() {
        // Posts to each receiver arrive in order, so once a window sees its sentinel, every
        // earlier post to it has arrived. Returns false if a sentinel does not arrive before
        // waitFor gives up.
        for (auto& window : windows) {
            if (window)
                MessageRouter::instance().post(window->handle, kSentinel);
        }
        return TestSupport::waitFor([this] {
            for (auto& window : windows) {
                if (window && !window->sentinelSeen)
                    return false;
            }
            return true;
        });
    }

    // All messages the open windows received, with the slot that received each; the main
    // window's notes that the service stopped or started answering (10031, lParam 3) are left
    // out, they have a test of their own.
    QList<QPair<int, RecordingWindow::Message>> received() const {
        QList<QPair<int, RecordingWindow::Message>> all;
        // Lists messages slot by slot and, within a slot, in arrival order.
        for (int slot = 0; slot < SlotCount; ++slot) {
            if (windows[slot]) {
                for (const auto& message : windows[slot]->messages) {
                    if (!isServiceNote(message))
                        all.append({slot, message});
                }
            }
        }
        return all;
    }
    static bool isServiceNote(const RecordingWindow::Message& message) {
        return message.message == MSG_LIST_DATA_CHANGED && message.lParam == 3;
    }
    // Counts only the main window's notes since its last clear, so callers clear before each step
    // and add up the counts.
    int serviceNotes() const {
        int count = 0;
        for (const auto& message : windows[Main]->messages)
            count += isServiceNote(message);
        return count;
    }

    std::unique_ptr<WebNormalAdapter> adapter;
    // Indexed by Slot; a null entry is a closed window.
    std::array<std::unique_ptr<RecordingWindow>, SlotCount> windows;
};

// Builds a result as a finished request hands it to OnCallback; value defaults to 0.
TDataCallback_tag record(qint32 type, qint32 code, qint32 value = 0) {
    TDataCallback_tag data;
    data.type = type;
    data.code = code;
    data.value = value;
    return data;
}

// --- whether the service answers ---------------------------------------------------------

// Every result of the dispatcher says whether the service answers, not only the feed's: a request
// without an answer makes it silent, any answer (a refusal too) makes it answering again, and each
// change is told to the main window. A file fetched from elsewhere never makes it silent.
TEST_F(WebNormalAdapterTest, EveryResultSaysWhetherTheServiceAnswers) {
    ServiceWatch& watch = GlobalValUtil::instance()->mServiceWatch;
    // The watch starts answering, so this call changes nothing; its messages are then cleared.
    adapter->OnCallback(record(REQ_UPDATE_DATA, 0));
    ASSERT_TRUE(flushWindows());
    ASSERT_TRUE(watch.state().answering);
    clearWindows();

    const struct {
        const char* name;
        TDataCallback_tag data;
        bool answering;
        int notes;  // service notes the main window has got so far
    } steps[] = {
        {"contact data not answered", record(REQ_GET_CONTACT, ERR_NO_REPLY), false, 1},
        {"still silent", record(REQ_GET_USER_NAME, ERR_REQUEST_FAILED), false, 1},
        {"advert picture not fetched", record(REQ_GET_GIF_ADVERT, ERR_NO_REPLY), false, 1},
        {"a refused publish is an answer", record(REQ_POST_DATA, 302), true, 2},
        {"advert picture fetched elsewhere failed", record(REQ_GET_GIF_ADVERT, ERR_NO_REPLY), true,
         2},
        {"update download failed", record(REQ_UPDATE_VERSION, ERR_NO_REPLY), true, 2},
        {"message details not answered", record(REQ_GET_CONTACT, ERR_REQUEST_FAILED), false, 3},
        {"details answered", record(REQ_GET_CONTACT, 0), true, 4},
    };
    // Notes are summed step by step because each step clears the windows first. For example, the
    // first silent step adds 1, and the two silent steps after it add nothing because the state
    // did not change.
    int notes = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        clearWindows();
        adapter->OnCallback(step.data);
        ASSERT_TRUE(flushWindows());
        notes += serviceNotes();
        EXPECT_EQ(watch.state().answering, step.answering);
        // silentSince is null exactly while the service is answering.
        EXPECT_EQ(watch.state().silentSince.isNull(), step.answering);
        EXPECT_EQ(notes, step.notes);
    }
}

// --- routing of results ----------------------------------------------------------------------

struct RouteCase {
    const char* name;
    TDataCallback_tag data;
    // Slot is where the message is expected; wParam and lParam are its expected parameters.
    uint message;  // 0: nothing may be posted
    int slot;
    quintptr wParam;
    qintptr lParam;
    const char* box;  // nullptr: no box; otherwise the box's text begins with it
    // True means exactly one ERROR line under API_REQUEST; false means none.
    bool logged;      // the failure is written to the log as an error
};

// Returns a copy with one field set, so a case can be built in a single expression.
TDataCallback_tag withCount(TDataCallback_tag data, qint32 count) {
    data.count = count;
    return data;
}

TDataCallback_tag withFile(TDataCallback_tag data, const QString& fileName) {
    data.fileName = fileName;
    return data;
}

const char* const kPublishFailed = "发送失败！！！请检查信息内容是否含有非法字符或文字过多";

TEST_F(WebNormalAdapterTest, RoutesEveryResultByTypeAndStatus) {
    // A status of -1 as the unsigned wParam has all bits set.
    const quintptr minusOne = quintptr(qintptr(-1));
    // Each kind puts its status in its own parameter: for example a login's 103 arrives in lParam,
    // while a refused publish's 301 arrives in wParam. For type 65 the value chooses the receiver:
    // 0 the profile window, 1 the lookup window, any other value no window.
    const RouteCase cases[] = {
        {"register ok", record(19, 0), MSG_REGISTER_RESULT, RegPost, 0, 0, nullptr, false},
        {"register taken", record(19, 101), MSG_REGISTER_RESULT, RegPost, 0, 101,
         "此用户名已经注册", true},
        {"login ok", record(20, 0), MSG_LOGIN_RESULT, Login, 0, 0, nullptr, false},
        {"login wrong password", record(20, 103), MSG_LOGIN_RESULT, Login, 0, 103,
         "用户名或者密码错误，可在登录界面找回密码\n", true},
        {"token login ok", record(21, 0), MSG_TOKEN_LOGIN_RESULT, Main, 0, 0, nullptr, false},
        {"token login expired", record(21, 202), MSG_TOKEN_LOGIN_RESULT, Main, 0, 202,
         "token expire", true},
        {"publish ok", record(23, 0, 2), MSG_POST_DATA_RESULT, Upload, 0, 0, nullptr, false},
        {"publish refused", record(23, 301), MSG_POST_DATA_RESULT, Upload, 301, 0, kPublishFailed,
         true},
        {"publish not reached", record(23, ERR_CLIENT_REQUEST), MSG_POST_DATA_RESULT, Upload,
         ERR_CLIENT_REQUEST, 0, kPublishFailed, true},
        // No answer: the service may have published it. The dialog says so itself and checks.
        {"publish without a reply", record(23, ERR_NO_REPLY), MSG_POST_DATA_RESULT, Upload,
         ERR_NO_REPLY, 0, nullptr, false},
        {"publish exchange broken", record(23, ERR_REQUEST_FAILED), MSG_POST_DATA_RESULT, Upload,
         ERR_REQUEST_FAILED, 0, nullptr, false},
        {"publish with an odd HTTP status", record(23, ERR_OTHER_STATUS), MSG_POST_DATA_RESULT,
         Upload, ERR_OTHER_STATUS, 0, nullptr, false},
        {"publish with an unreadable reply", record(23, ERR_PARSE_REPLY), MSG_POST_DATA_RESULT,
         Upload, ERR_PARSE_REPLY, 0, nullptr, false},
        {"own messages read", record(90, 0), MSG_SELF_MSGS_RESULT, Upload, 0, 0, nullptr, false},
        {"own messages unreadable", record(90, ERR_NO_REPLY), MSG_SELF_MSGS_RESULT, Upload,
         ERR_NO_REPLY, 0, nullptr, false},
        {"update message ok", record(24, 0), MSG_UPDATE_DATA_RESULT, ShowInfo, 0, 0, nullptr,
         false},
        {"update message refused", record(24, 302), 0, Nobody, 0, 0, "没有更改权限", true},
        {"name taken", record(33, 0, 1), MSG_CHECK_USER_RESULT, RegPost, 0, 1, nullptr, false},
        {"name check offline", record(33, 8001), 0, Nobody, 0, 0, "网络异常", true},
        {"contact ok", record(34, 0), MSG_GET_CONTACT_RESULT, ShowInfo, 0, 0, nullptr, false},
        // The detail dialog says itself why the contact data is missing: never a box.
        {"contact bad token", record(34, 203), MSG_GET_CONTACT_RESULT, ShowInfo, 203, 0, nullptr,
         false},
        {"contact not answered", record(34, 8001), MSG_GET_CONTACT_RESULT, ShowInfo, 8001, 0,
         nullptr, false},
        {"profile ok", record(35, 0), MSG_GET_USER_INFO_RESULT, UserInfo, 0, 0, nullptr, false},
        {"profile unknown code", record(35, 500), 0, Nobody, 0, 0, "network exception", true},
        // The publishing side tells a failed schedule apart from the published message; a
        // refusal shows the service's reason first.
        {"repeat post ok", record(37, 0), MSG_REPEAT_POST_RESULT, Upload, 0, 0, nullptr, false},
        {"repeat post refused", record(37, 204), MSG_REPEAT_POST_RESULT, Upload, 204, 0,
         "para error", true},
        {"repeat post without a reply", record(37, ERR_NO_REPLY), MSG_REPEAT_POST_RESULT, Upload,
         ERR_NO_REPLY, 0, nullptr, false},
        {"delete one repeat ok", record(38, 0), MSG_DEL_REPEAT_POST_RESULT, RepeatManager, 0, 0,
         nullptr, false},
        {"delete one repeat failed", record(38, 204), 0, Nobody, 0, 0, "para error", true},
        {"repeat list ok", record(39, 0), MSG_GET_REPEAT_POST_RESULT, RepeatManager, 0, 0, nullptr,
         false},
        {"repeat list unreadable", record(39, 8006), 0, Nobody, 0, 0, "分析返回数据错误", true},
        {"user name ok", record(48, 0), MSG_GET_USER_NAME_RESULT, Main, 0, 0, nullptr, false},
        {"user name failed", record(48, 205), 0, Nobody, 0, 0, "para userid error", true},
        {"version check failed", record(52, 8001), MSG_START_LOGIN, Main, 0, 0, nullptr, true},
        {"update downloaded", record(53, 0), MSG_UPDATE_DOWNLOADED, Main, 0, 0, nullptr, false},
        {"update download failed", record(53, -1), MSG_UPDATE_FAILED, Main, 0, 0, nullptr, false},
        {"logout failed", record(54, 8001), 0, Nobody, 0, 0, nullptr, true},
        {"text adverts ok", record(55, 0), MSG_TEXT_ADVERT_RESULT, Main, 0, 0, nullptr, false},
        {"text adverts failed", record(55, 8002), 0, Nobody, 0, 0, nullptr, true},
        {"picture advert without path", record(56, 0), 0, Nobody, 0, 0, nullptr, false},
        {"picture advert with path", withFile(record(56, 0), "/ad/adgif_4.gif"),
         MSG_GIF_ADVERT_RESULT, Main, 0, 0, nullptr, false},
        {"picture advert path despite failure", withFile(record(56, 8001), "/ad/adgif_4.gif"),
         MSG_GIF_ADVERT_RESULT, Main, 0, 0, nullptr, false},
        {"rename done", record(64, 0), MSG_CHANGE_SELF_RESULT, Main, 0, 0, nullptr, false},
        {"profile by name ok", record(65, 0, 0), MSG_GET_USER_DATA_RESULT, UserInfo, 0, 0, nullptr,
         false},
        {"profile by name failed", record(65, 113, 0), 0, Nobody, 0, 0, "账号不存在\n", true},
        {"lookup found", record(65, 0, 1), MSG_GET_USER_DATA_RESULT, QuerUser, 0, 0, nullptr,
         false},
        {"lookup found nobody", record(65, 113, 1), MSG_GET_USER_DATA_RESULT, QuerUser, 113, 0,
         nullptr, false},
        {"other query kind ok", record(65, 0, 2), 0, Nobody, 0, 0, nullptr, false},
        {"other query kind failed", record(65, 113, 2), 0, Nobody, 0, 0, nullptr, false},
        {"registration open", record(66, 0, 1), MSG_REGISTER_OPEN_RESULT, Login, 1, 0, nullptr,
         false},
        {"registration closed", record(66, 0, 0), MSG_REGISTER_OPEN_RESULT, Login, 0, 0, nullptr,
         false},
        {"registration check failed", record(66, 8003), 0, Nobody, 0, 0, "服务器错误", true},
        {"picture upload ok", withCount(record(68, 0), 7), MSG_UPLOAD_PICTURE_RESULT, UploadPic, 7,
         0, nullptr, false},
        {"picture upload failed", record(68, 8004), 0, Nobody, 0, 0, "请求失败", true},
        {"auth status ok", record(69, 0), MSG_AUTH_STATUS_RESULT, UploadPic, 0, 0, nullptr, false},
        {"auth status failed", record(69, 8005), 0, Nobody, 0, 0, "其他请求错误", true},
        {"promise letter saved", record(70, 0, 1), MSG_DOWNLOAD_FILE_RESULT, UploadPic, 0, 0,
         nullptr, false},
        {"other document saved", record(70, 0, 2), 0, Nobody, 0, 0, nullptr, false},
        {"document download failed", record(70, -1, 1), 0, Nobody, 0, 0, "network exception", true},
        {"chat history page", record(71, 0, 2), MSG_GET_CHAT_LOGS_RESULT, Chat, 2, 0, nullptr,
         false},
        {"chat history unusable", record(71, -1, 1), 0, Nobody, 0, 0, "network exception", true},
        {"recent contacts ok", record(72, 0), MSG_GET_LAST_CONTACT_RESULT, Main, 0, 0, nullptr,
         false},
        {"recent contacts unusable", record(72, -1), 0, Nobody, 0, 0, "network exception", true},
        {"profile update ok", record(67, 0), MSG_UPDATE_USERINFO_RESULT, FillUserinfo, 0, 0,
         nullptr, false},
        {"profile update failed", record(67, 8001), MSG_UPDATE_USERINFO_RESULT, FillUserinfo, 8001,
         0, "网络异常", true},
        {"profile update refused", record(67, 204), MSG_UPDATE_USERINFO_RESULT, FillUserinfo, 204,
         0, "para error", true},
        {"delete all repeats failed", record(73, 8001), 0, Nobody, 0, 0, nullptr, false},
        {"delete chosen repeats ok", record(80, 0), MSG_DEL_REPEAT_POST_RESULT, RepeatManager, 0, 0,
         nullptr, false},
        {"delete chosen repeats failed", record(80, 302), MSG_DEL_REPEAT_POST_RESULT, RepeatManager,
         302, 0, nullptr, false},
        {"rights read", record(81, 0, 0x1FF), MSG_GET_PERMISSION_RESULT, Permission, 0, 0x1FF,
         nullptr, false},
        {"rights read failed", record(81, 8001, 0x1FF), MSG_GET_PERMISSION_RESULT, Permission, 8001,
         0x1FF, nullptr, false},
        {"rights set", record(82, 0), MSG_SET_PERMISSION_RESULT, Permission, 0, 0, nullptr, false},
        {"rights set refused", record(82, 302), MSG_SET_PERMISSION_RESULT, Permission, 302, 0,
         nullptr, false},
        {"accounts found", record(84, 0, 84), MSG_FIND_ACCOUNT_RESULT, FindPwd, 0, 84, nullptr,
         false},
        {"sms code refused", record(84, 217, 85), MSG_FIND_ACCOUNT_RESULT, FindPwd, 217, 85,
         nullptr, false},
        {"unbinding failed by client", record(84, -1, 86), MSG_FIND_ACCOUNT_RESULT, FindPwd,
         minusOne, 86, nullptr, false},
        {"feed list page failed", record(18, 8001), 0, Nobody, 0, 0, nullptr, false},
    };

    for (const RouteCase& c : cases) {
        // Windows, boxes and the log mark are reset per case, so each case sees only what its own
        // result caused.
        SCOPED_TRACE(c.name);
        clearWindows();
        env().clearBoxes();
        const qint64 mark = env().logMark();

        adapter->OnCallback(c.data);
        ASSERT_TRUE(flushWindows());

        const auto got = received();
        if (c.message == 0) {
            // On failure, the name and slot of the unexpected message are printed; value(0) gives
            // a default entry when the list is empty.
            EXPECT_TRUE(got.isEmpty())
                << "posted " << Messages::messageName(got.value(0).second.message) << " to "
                << slotName(got.value(0).first);
        } else {
            // Asserting exactly one message also guards the got[0] reads below.
            ASSERT_EQ(got.size(), 1);
            EXPECT_EQ(got[0].first, c.slot) << slotName(got[0].first);
            EXPECT_EQ(got[0].second.message, c.message)
                << Messages::messageName(got[0].second.message);
            EXPECT_EQ(got[0].second.wParam, c.wParam);
            EXPECT_EQ(got[0].second.lParam, c.lParam);
            // A box always comes before the message of the same result.
            EXPECT_EQ(got[0].second.boxesShownBefore, c.box ? 1 : 0);
        }

        const auto boxes = env().boxes();
        if (c.box) {
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_TRUE(boxes[0].request.text.startsWith(QString::fromUtf8(c.box)))
                << boxes[0].request.text.toStdString();
            EXPECT_EQ(boxes[0].request.caption, QStringLiteral("提示"));
        } else {
            EXPECT_TRUE(boxes.isEmpty()) << boxes.value(0).request.text.toStdString();
        }
        // A case must log exactly one error line, or none, never more.
        EXPECT_EQ(env().countLogLines(mark, "ERROR", "API_REQUEST"), c.logged ? 1 : 0);
    }
}

TEST_F(WebNormalAdapterTest, PictureAdvertPathIsStoredBeforeItsMessage) {
    QByteArray pathAtArrival;
    // Reads the stored path while the message is being handled, which proves it was stored before
    // the message was posted.
    windows[Main]->onMessage = [&](const RecordingWindow::Message& message) {
        if (message.message == MSG_GIF_ADVERT_RESULT)
            pathAtArrival = GlobalValUtil::instance()->mGifAdvertPath.get();
    };
    // A previous value, so a path that was not stored would show as the old one.
    GlobalValUtil::instance()->mGifAdvertPath = QByteArray("old");

    adapter->OnCallback(withFile(record(56, 0), QStringLiteral("/缓存/adgif_4.gif")));
    ASSERT_TRUE(flushWindows());

    EXPECT_EQ(pathAtArrival, QStringLiteral("/缓存/adgif_4.gif").toUtf8());

    // A result without a path leaves the stored one alone.
    adapter->OnCallback(record(56, 0));
    ASSERT_TRUE(flushWindows());
    EXPECT_EQ(GlobalValUtil::instance()->mGifAdvertPath.get(),
              QStringLiteral("/缓存/adgif_4.gif").toUtf8());
}

// --- the update decision ---------------------------------------------------------------------

TEST_F(WebNormalAdapterTest, UpdateCheckPreparesTheDownloadOrLeadsToTheLogin) {
    MiscUtil* util = MiscUtil::instance();
    const QByteArray running = util->fileVersion;
    QList<qint64> parts;
    for (const QByteArray& part : running.split('.'))
        parts.append(part.toLongLong());
    ASSERT_EQ(parts.size(), 4) << running.toStdString();
    // A newer version is the running one with its fourth dotted part increased by one.
    const QByteArray newer = QByteArray::number(parts[0]) + '.' + QByteArray::number(parts[1]) +
                             '.' + QByteArray::number(parts[2]) + '.' +
                             QByteArray::number(parts[3] + 1);

    struct Case {
        const char* name;
        QByteArray version;
        QByteArray size;
        uint message;
    } cases[] = {
        {"newer", newer, "123456", MSG_UPDATE_AVAILABLE},
        {"same", running, "123456", MSG_START_LOGIN},
        {"not a version", "latest", "123456", MSG_START_LOGIN},
        {"newer without a usable size", newer, "12kb", MSG_START_LOGIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearWindows();
        // Clears the parameters, so each case shows only what its own result wrote.
        adapter->updateVersionRequest().mPara = UpdateVersionPara();
        const qint64 mark = env().logMark();
        TDataCallback_tag data = record(52, 0);
        data.versionCode = c.version;
        data.size = c.size;
        data.downloadUrl = "https://localhost/files/tovan-" + c.version;

        adapter->OnCallback(data);
        ASSERT_TRUE(flushWindows());

        ASSERT_EQ(received().size(), 1);
        EXPECT_EQ(received()[0].first, Main);
        EXPECT_EQ(received()[0].second.message, c.message);
        // The reported version is stored whatever the decision.
        EXPECT_EQ(GlobalValUtil::instance()->mNewVersion.get(), c.version);
        EXPECT_EQ(
            env().countLogLines(mark, "INFO", "LOG_UPDATE",
                                "check new version:" + c.version + " old version: " + running),
            1);
        EXPECT_EQ(env().boxCount(), 0);
        const UpdateVersionPara& para = adapter->updateVersionRequest().mPara;
        if (c.message == MSG_UPDATE_AVAILABLE) {
            EXPECT_EQ(para.size, 123456);
            EXPECT_EQ(para.url, data.downloadUrl);
            EXPECT_EQ(para.filePath, util->appInfo.fullExeNewName);
        } else {
            // No download was prepared: size and url keep their cleared values.
            EXPECT_EQ(para.size, 0);
            EXPECT_TRUE(para.url.isEmpty());
        }
    }
}

// --- the road through the pool ---------------------------------------------------------------

TEST_F(WebNormalAdapterTest, ResultsArriveOnTheUiThreadAfterTheirBox) {
    // One run succeeds and one is refused, so both the plain path and the boxed path go through
    // the pool.
    env().service().script("/vd/user/get_user_name", FakeReply::service(0, QStringLiteral("张三")));
    env().service().script("/vd/user/login", FakeReply::service(103));

    adapter->GetUserName(42);
    adapter->AccountLogin(QStringLiteral("bob"), "secret", "device-1");

    ASSERT_TRUE(TestSupport::waitFor([&] {
        // Both results come back asynchronously, so the test waits for both before reading them.
        return windows[Main]->messages.size() == 1 && windows[Login]->messages.size() == 1;
    }));
    const auto name = windows[Main]->messages[0];
    EXPECT_EQ(name.message, MSG_GET_USER_NAME_RESULT);
    EXPECT_TRUE(name.onUiThread);
    // The name parsed on the worker is already in the request object when the window reads it.
    EXPECT_EQ(adapter->userNameRequest().mUserName, QStringLiteral("张三"));

    const auto login = windows[Login]->messages[0];
    EXPECT_EQ(login.message, MSG_LOGIN_RESULT);
    EXPECT_EQ(login.lParam, 103);
    EXPECT_TRUE(login.onUiThread);
    // The box was shown, on the UI thread, before the result reached the dialog.
    EXPECT_EQ(login.boxesShownBefore, 1);
    const auto boxes = env().boxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].onUiThread);
    EXPECT_TRUE(boxes[0].request.text.startsWith(QStringLiteral("用户名或者密码错误")));
}

// The service refuses the member's token: besides the request's own routing (its box says what
// the service said, its window still hears of the end), the main window is told once per login,
// with the status. A refusal of a run started before the current login, or before any login, is
// no news.
TEST_F(WebNormalAdapterTest, ARefusedTokenIsToldToTheMainWindowOncePerLogin) {
    // The login session is global, so the test ends it again at the close.
    LoginSession& session = GlobalValUtil::instance()->mLoginSession;
    const auto refusals = [this] {
        QList<quintptr> codes;
        for (const auto& message : windows[Main]->messages) {
            if (message.message == MSG_LOGIN_REFUSED)
                codes.append(message.wParam);
        }
        return codes;
    };
    // Scripts a refusal, starts the run, then waits for that run's box and flushes. The wait is
    // needed because every refusal here shows a box.
    const auto refusedRun = [this](const QByteArray& path, int code,
                                   const std::function<void()>& start) {
        const int boxes = env().boxCount();
        env().service().script(path, FakeReply::service(code));
        start();
        ASSERT_TRUE(TestSupport::waitFor([&] { return env().boxCount() == boxes + 1; }));
        ASSERT_TRUE(flushWindows());
    };
    const QByteArray userName = "/vd/user/get_user_name";

    // With no login, a refusal is not news.
    session.end();
    refusedRun(userName, 203, [&] { adapter->GetUserName(1); });
    EXPECT_TRUE(refusals().isEmpty());

    session.begin();
    refusedRun(userName, 202, [&] { adapter->GetUserName(1); });
    EXPECT_EQ(refusals(), QList<quintptr>{202});
    EXPECT_EQ(env().boxes().last().request.text, QStringLiteral("token expire"));
    // A second refusal within the same login is not told again, but its own window still gets the
    // status in wParam.
    refusedRun("/vd/msg/upload/v2", 203, [&] { adapter->PostData(7, 1, QStringLiteral("货")); });
    EXPECT_EQ(refusals(), QList<quintptr>{202});
    ASSERT_FALSE(windows[Upload]->messages.isEmpty());
    EXPECT_EQ(windows[Upload]->messages.last().wParam, 203u);

    // Started with the token of the login before; refused after the member logged in again.
    env().service().holdReplies();
    env().service().script("/vd/user/get_contact_info", FakeReply::service(203));
    const qsizetype told = windows[ShowInfo]->messages.size();
    adapter->GetContact(5);
    ASSERT_TRUE(TestSupport::waitFor(
        [] { return env().service().requestsFor("/vd/user/get_contact_info").size() == 1; }));
    // Token and login change while the reply is held, so the refused run belongs to the previous
    // login.
    adapter->mToken = "tok-again";
    session.begin();
    env().service().releaseReplies();
    ASSERT_TRUE(
        TestSupport::waitFor([&] { return windows[ShowInfo]->messages.size() == told + 1; }));
    EXPECT_EQ(windows[ShowInfo]->messages.last().wParam, 203u);
    ASSERT_TRUE(flushWindows());
    // Still only the first refusal: a refusal of a run from an earlier login is ignored.
    EXPECT_EQ(refusals(), QList<quintptr>{202});

    // The new login refused in its turn: told again.
    refusedRun(userName, 201, [&] { adapter->GetUserName(1); });
    // The new login's first refusal is told again, with its own code.
    EXPECT_EQ(refusals(), (QList<quintptr>{202, 201}));
    session.end();
}

TEST_F(WebNormalAdapterTest, ResultForAClosedWindowIsDroppedAndFreesItsKind) {
    // Closed before the result arrives: the reply is held until the window is gone.
    env().service().holdReplies();
    env().service().script("/vd/user/get_user_name", FakeReply::service(0, QStringLiteral("a")));
    adapter->GetUserName(7);
    ASSERT_TRUE(env().service().waitForRequests(1, 10s));
    windows[Main].reset();
    env().service().releaseReplies();
    // The dropped result still frees its kind.
    ASSERT_TRUE(TestSupport::waitFor([&] { return !adapter->isBusy(REQ_GET_USER_NAME); }));

    // Closed while its result message is still queued: the message goes with the window.
    windows[ShowInfo]->onMessage = [](const RecordingWindow::Message&) {
        // Any delivery to the closed window fails the test.
        ADD_FAILURE() << "a closed window got a message";
    };
    adapter->OnCallback(record(REQ_UPDATE_DATA, 0));
    // A posted result keeps its kind busy until the window has read it.
    EXPECT_TRUE(adapter->isBusy(REQ_UPDATE_DATA));
    windows[ShowInfo].reset();
    // Destroying the window drops its queued message and frees the kind at once, with no wait.
    EXPECT_FALSE(adapter->isBusy(REQ_UPDATE_DATA));

    // The next windows of the classes get the next results of both kinds.
    windows[Main] = std::make_unique<RecordingWindow>();
    adapter->SetClientMainHwnd(windows[Main]->handle);
    windows[ShowInfo] = std::make_unique<RecordingWindow>();
    adapter->SetShowInfoHwnd(windows[ShowInfo]->handle);
    env().service().script("/vd/user/get_user_name", FakeReply::service(0, QStringLiteral("b")));
    adapter->GetUserName(8);
    adapter->OnCallback(record(REQ_UPDATE_DATA, 0));
    ASSERT_TRUE(TestSupport::waitFor([&] {
        return windows[Main]->messages.size() == 1 && windows[ShowInfo]->messages.size() == 1;
    }));
    EXPECT_EQ(windows[Main]->messages[0].message, MSG_GET_USER_NAME_RESULT);
    EXPECT_EQ(adapter->userNameRequest().mUserName, QStringLiteral("b"));
    EXPECT_EQ(windows[ShowInfo]->messages[0].message, MSG_UPDATE_DATA_RESULT);
}

TEST_F(WebNormalAdapterTest, ResultForAWindowNeverRegisteredIsDropped) {
    // This adapter has no windows, so nothing it posts can reach the fixture's windows.
    WebNormalAdapter fresh;  // no window registered at all
    // Two replies are scripted for the two runs.
    env().service().script("/vd/user/get_user_name", FakeReply::service(0, QStringLiteral("x")), 2);
    fresh.GetUserName(1);
    fresh.GetUserName(2);
    // Nobody handles the first result, so the second run follows at once.
    ASSERT_TRUE(TestSupport::waitFor([&] {
        return env().service().requestsFor("/vd/user/get_user_name").size() == 2 &&
               !fresh.isBusy(REQ_GET_USER_NAME);
    }));
    // The fixture's windows got nothing from the fresh adapter.
    ASSERT_TRUE(flushWindows());
    EXPECT_TRUE(received().isEmpty());
}

TEST_F(WebNormalAdapterTest, FiveFailingRequestsWithBoxesDoNotBlockEachOther) {
    const QByteArray paths[] = {"/vd/user/login", "/vd/user/register", "/vd/user/token_login",
                                "/vd/user/get_user_info", "/vd/user/get_user_name"};
    for (const QByteArray& path : paths)
        env().service().script(path, FakeReply::page(404));

    // All five are in hand at the service at once, so all five workers are busy.
    env().service().holdReplies();
    adapter->AccountLogin(QStringLiteral("bob"), "pw", "dev");
    userinfo_tag user;
    user.username = QStringLiteral("newbie");
    adapter->RegAccount(user);
    adapter->TokenLogin(QStringLiteral("bob"), QStringLiteral("pw"), QStringLiteral("dev"));
    adapter->GetUserInfo(3);
    adapter->GetUserName(4);
    ASSERT_TRUE(env().service().waitForRequests(5, 10s));
    // Five held exchanges at once show that the five failing runs used separate workers.
    EXPECT_EQ(env().service().maxConcurrentExchanges(), 5);
    env().service().releaseReplies();

    // All five boxes appear, so no box blocked the others.
    ASSERT_TRUE(env().waitForBoxes(5));
    ASSERT_TRUE(TestSupport::waitFor([&] {
        return windows[Login]->messages.size() == 1 && windows[RegPost]->messages.size() == 1 &&
               windows[Main]->messages.size() == 1;
    }));
    for (const auto& box : env().boxes()) {
        EXPECT_TRUE(box.onUiThread);
        EXPECT_EQ(box.request.text, QStringLiteral("客户端请求错误"));
    }
    // The windows of login, register and token login each get 8002 in lParam. At least one box
    // preceded each message; boxes of the other runs may come first too.
    for (int slot : {Login, RegPost, Main}) {
        SCOPED_TRACE(slotName(slot));
        EXPECT_EQ(windows[slot]->messages[0].lParam, 8002);
        EXPECT_GE(windows[slot]->messages[0].boxesShownBefore, 1);
    }

    // The pool is still fully usable afterwards.
    env().service().script("/vd/user/get_user_name", FakeReply::service(0, QStringLiteral("ok")));
    adapter->GetUserName(5);
    ASSERT_TRUE(TestSupport::waitFor([&] { return windows[Main]->messages.size() == 2; }));
    EXPECT_EQ(windows[Main]->messages[1].message, MSG_GET_USER_NAME_RESULT);
    ASSERT_TRUE(flushWindows());
    // Per the routing table, failing profile and user name results post nothing.
    EXPECT_EQ(windows[UserInfo]->messages.size(), 0);
    EXPECT_EQ(windows[ShowInfo]->messages.size(), 0);
}

// A member of the fake service, made once per process.
FakeMember* fakeMember(const QString& name) {
    // The fake state keeps members across tests, so an existing one is reused instead of being
    // added twice.
    FakeState& state = WebapiTestEnvironment::get().state();
    if (FakeMember* member = state.memberByName(name))
        return member;
    FakeMember member;
    member.userName = name;
    member.password = QStringLiteral("pw-") + name;
    return state.addMember(member);
}

TEST_F(WebNormalAdapterTest, SecondStartOfABusyKindWaitsUntilTheResultWasRead) {
    const QByteArray path = "/vd/user/get_user_name";
    const QString caller = QStringLiteral("adapter-caller");
    // A token the fake service issued, so the service answers each lookup with the member's name.
    adapter->mToken = env().state().issueToken(fakeMember(caller)).toUtf8();
    QList<qint32> ids;
    QStringList names;
    for (int i = 1; i <= 3; ++i) {
        names.append(QStringLiteral("adapter-poster-%1").arg(i));
        ids.append(fakeMember(names.last())->userId);
    }

    // What the window reads while it handles each result, and how many requests the service
    // had received by then.
    QStringList read;
    QList<qint32> paraAtRead;
    QList<int> requestsAtRead;
    // Records, while each result is handled, what the request object holds and how many requests
    // the service had received by then.
    windows[Main]->onMessage = [&](const RecordingWindow::Message& message) {
        if (message.message != MSG_GET_USER_NAME_RESULT)
            return;
        read.append(adapter->userNameRequest().mUserName);
        paraAtRead.append(adapter->userNameRequest().mPara.userid);
        requestsAtRead.append(int(env().service().requestsFor(path).size()));
    };

    for (qint32 id : ids)
        adapter->GetUserName(id);
    // One run is active and two starts of the same kind are queued.
    EXPECT_EQ(adapter->waitingStarts(REQ_GET_USER_NAME), 2);

    ASSERT_TRUE(TestSupport::waitFor([&] { return read.size() == 3; }));
    EXPECT_EQ(read, names);
    EXPECT_EQ(paraAtRead, ids);
    // The next run had not been sent while the window was still reading the previous result.
    EXPECT_EQ(requestsAtRead, QList<int>({1, 2, 3}));
    const auto requests = env().service().requestsFor(path);
    ASSERT_EQ(requests.size(), 3);
    // The queued runs went out in call order with their own ids.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(requests[i].field("userid"), QString::number(ids[i]));
    EXPECT_FALSE(adapter->isBusy(REQ_GET_USER_NAME));
    EXPECT_EQ(env().boxCount(), 0);
}

TEST_F(WebNormalAdapterTest, QueuedStartKeepsTheArgumentsAndTokenOfItsCall) {
    env().service().script("/vd/user/get_user_data", FakeReply::service(113), 2);
    adapter->GetUserData(QStringLiteral("first"), 1);
    // The token changes while the first run is active, so the second start is queued with the new
    // token.
    adapter->mToken = "tok-second";
    adapter->GetUserData(QStringLiteral("第二 & =2"), 1);
    ASSERT_TRUE(TestSupport::waitFor([&] { return windows[QuerUser]->messages.size() == 2; }));
    const auto requests = env().service().requestsFor("/vd/user/get_user_data");
    ASSERT_EQ(requests.size(), 2);
    // Each request carries the token and name of its own call; the special characters of the
    // second name survive the trip.
    EXPECT_EQ(requests[0].field("token"), QStringLiteral("tok-4711"));
    EXPECT_EQ(requests[0].field("username"), QStringLiteral("first"));
    EXPECT_EQ(requests[1].field("token"), QStringLiteral("tok-second"));
    EXPECT_EQ(requests[1].field("username"), QStringLiteral("第二 & =2"));
    // A failed lookup reaches the lookup window with 113 in wParam and no box.
    EXPECT_EQ(windows[QuerUser]->messages[1].wParam, 113u);
    EXPECT_EQ(env().boxCount(), 0);
}

// --- the starters ----------------------------------------------------------------------------

TEST_F(WebNormalAdapterTest, StartersHandTheirArgumentsToTheirRequest) {
    const QString picture = TestSupport::tempRoot() + QStringLiteral("/adapter-picture.png");
    {
        // A real picture file is needed because the upload reads it from disk.
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(picture));
    }
    UpdateUserinfoPara profile;
    // This value is replaced by the adapter's token, as the expected fields show.
    profile.token = "ignored";
    profile.phone1 = QStringLiteral("05711234");
    profile.refundRule = QStringLiteral("a&b=c");

    struct Case {
        const char* name;
        QByteArray path;
        std::function<void()> start;
        QList<QPair<QString, QString>> fields;  // expected fields of the request
    };
    const QString token = QStringLiteral("tok-4711");
    const QList<Case> cases = {
        {"text adverts",
         "/vd/other/get_text_advert",
         [&] { adapter->GetTextAdvert(); },
         {{"limit", "1000"}, {"type", "0"}}},
        {"version check",
         "/vd/other/check_app_update",
         [&] { adapter->CheckVersion(); },
         {{"type", "1"}}},
        {"token login",
         "/vd/user/token_login",
         [&] { adapter->TokenLogin("bob", "pw+1", "dev-9"); },
         {{"token", token}, {"username", "bob"}, {"password", "pw+1"}, {"deviceid", "dev-9"}}},
        {"login",
         "/vd/user/login",
         [&] { adapter->AccountLogin("张三", "p&w", "dev-7"); },
         {{"username", "张三"}, {"password", "p&w"}, {"deviceid", "dev-7"}}},
        {"register",
         "/vd/user/register",
         [&] {
             userinfo_tag user;
             user.username = QStringLiteral("newbie");
             user.company = QStringLiteral("杭州货运");
             user.usertype = 3;
             adapter->RegAccount(user);
         },
         {{"username", "newbie"}, {"company", "杭州货运"}, {"usertype", "3"}}},
        {"name check",
         "/vd/user/check_username",
         [&] { adapter->CheckUser("newbie"); },
         {{"username", "newbie"}}},
        {"user name",
         "/vd/user/get_user_name",
         [&] { adapter->GetUserName(7); },
         {{"token", token}, {"userid", "7"}}},
        {"rights read",
         "/vd/user/get_permission",
         [&] { adapter->GetPermission(8); },
         {{"token", token}, {"userid", "8"}}},
        {"rights set",
         "/vd/user/set_permission",
         [&] { adapter->SetPermission(9, 0x1FF); },
         {{"token", token}, {"userid", "9"}, {"permission", "511"}}},
        {"profile",
         "/vd/user/get_user_info",
         [&] { adapter->GetUserInfo(10); },
         {{"token", token}, {"userid", "10"}}},
        {"profile by name",
         "/vd/user/get_user_data",
         [&] { adapter->GetUserData("bob", 0); },
         {{"token", token}, {"username", "bob"}, {"qtype", "0"}}},
        {"contact",
         "/vd/user/get_contact_info",
         [&] { adapter->GetContact(11); },
         {{"token", token}, {"userid", "11"}}},
        {"update message",
         "/vd/msg/update",
         [&] { adapter->UpdateData(812, 3, 2, 4); },
         {{"token", token}, {"id", "812"}, {"action", "3"}, {"type", "2"}, {"newType", "4"}}},
        {"publish",
         "/vd/msg/upload/v2",
         [&] { adapter->PostData(5, 2, "上海到杭州"); },
         {{"token", token}, {"userid", "5"}, {"type", "2"}, {"content", "上海到杭州"}}},
        {"repeat post",
         "/vd/msg/put_repeat_upload/v2",
         [&] { adapter->RepeatPost(5, 812, 2, "货", 99, 90, 3); },
         {{"token", token},
          {"parentid", "812"},
          {"userid", "5"},
          {"type", "2"},
          {"content", "货"},
          {"timeType", "99"},
          {"timeInterval", "90"},
          {"times", "3"}}},
        {"repeat list",
         "/vd/msg/get_repeat_upload_status",
         [&] { adapter->GetRepeatPost(5); },
         {{"token", token}, {"userid", "5"}}},
        {"delete chosen repeats",
         "/vd/msg/delete_muti_repeat",
         [&] {
             // The ids are checked below as a JSON array in the request body, not as a form field.
             adapter->DelMultiRepeatPost(7, {12, 15}, 1);
         },
         {{"token", token}, {"userid", "7"}, {"action", "1"}}},
        {"registration open",
         "/vd/other/get_enable_register",
         [&] { adapter->GetRegisterOpen(); },
         {}},
        {"profile update",
         "/vd/user/update_userinfo",
         [&] { adapter->UpdateUserinfo(profile); },
         {{"token", token}, {"phone1", "05711234"}, {"refundRule", "a&b=c"}}},
        {"picture upload",
         "/vd/user/upload_picture",
         [&] {
             adapter->UploadPicture({PictureItem{3, picture}});
         },
         {}},
        {"auth status",
         "/vd/user/get_online_auth_status",
         [&] { adapter->GetOnlineAuthStatus(); },
         {{"token", token}}},
        {"document",
         "/vd/other/get_download_info",
         [&] { adapter->DownloadFile(1, TestSupport::tempRoot() + "/promise.doc"); },
         {{"token", token}, {"type", "1"}}},
        {"chat history",
         "/vd/user/get_chat_logs",
         [&] { adapter->GetChatLogs("me", "peer", 523, 20, 2); },
         {{"token", token},
          {"sender", "me"},
          {"receiver", "peer"},
          {"maxMsgId", "523"},
          {"limit", "20"}}},
        {"recent contacts",
         "/vd/user/get_last_contact",
         [&] { adapter->GetLastContact("me"); },
         {{"token", token}, {"sender", "me"}}},
        {"unbind device",
         "/vd/user/unlock_device",
         [&] { adapter->FindAccout(86, "13800000000", "1234", "bob", 2); },
         {{"phoneNumbers", "13800000000"}, {"authCode", "1234"}, {"username", "bob"}}},
        {"sms code",
         "/vd/user/get_auth_code",
         [&] { adapter->FindAccout(85, "13900000000", "", "", 3); },
         {{"phoneNumbers", "13900000000"}, {"useType", "3"}}},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The request list is cleared so first() below is this case's request.
        env().service().clearRequests();
        // Status 999 ends every run the same way; only the outgoing request is checked.
        env().service().script(c.path, FakeReply::service(999));
        c.start();
        ASSERT_TRUE(
            TestSupport::waitFor([&] { return !env().service().requestsFor(c.path).isEmpty(); }));
        const FakeRequest request = env().service().requestsFor(c.path).first();
        EXPECT_EQ(request.method, "POST");
        for (const auto& field : c.fields)
            EXPECT_EQ(request.field(field.first), field.second) << field.first.toStdString();
        if (c.path == "/vd/msg/delete_muti_repeat") {
            // The ids go into the request as a JSON array.
            EXPECT_EQ(request.json().value("ids").toArray(), QJsonArray({12, 15}));
        }
        if (c.path == "/vd/user/upload_picture") {
            const auto parts = request.multipartParts();
            ASSERT_FALSE(parts.isEmpty());
            EXPECT_EQ(parts.last().name, "file");
            // The uploaded file part is the last part, and its file name contains "-license-".
            EXPECT_TRUE(parts.last().fileName.contains("-license-"));
        }
    }

    // Parameters that stay in the object: the picture advert's cache number and folder.
    env().service().script("/vd/other/get_gif_advert", FakeReply::service(999));
    // These two parameters are not in the request but are kept in the object for when the result
    // arrives.
    adapter->GetGifAdvert(3, "/cache/KelvaroAD");
    ASSERT_TRUE(TestSupport::waitFor(
        [&] { return !env().service().requestsFor("/vd/other/get_gif_advert").isEmpty(); }));
    EXPECT_EQ(adapter->gifAdvertRequest().mCachedNo, 3);
    EXPECT_EQ(adapter->gifAdvertRequest().mDir, QByteArray("/cache/KelvaroAD"));
}

// --- logout ----------------------------------------------------------------------------------

TEST_F(WebNormalAdapterTest, LogoutRunsOnTheCallerAndStaysBounded) {
    // A service that never answers in time: the logout gives up within its overall limit.
    FakeReply slow = FakeReply::service(0);
    // The delay is far past the 1500 ms overall limit set below.
    slow.delayMs = 30000;
    env().service().script("/vd/user/logout", slow);
    adapter->logoutRequest().mOverallLimit = 1500;

    QElapsedTimer timer;
    timer.start();
    // The logout runs on the calling thread, so the elapsed time covers the whole exchange.
    adapter->AccLogout(true);
    const qint64 slowMs = timer.elapsed();
    EXPECT_LT(slowMs, 10000);
    const auto requests = env().service().requestsFor("/vd/user/logout");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].field("token"), QStringLiteral("tok-4711"));
    // AccLogout(true) sends keepRepeat 1.
    EXPECT_EQ(requests[0].field("keepRepeat"), QStringLiteral("1"));

    // A service that cannot be reached at all: the logout comes back at once.
    quint16 closedPort = 0;
    {
        // Listening and then closing the server leaves a local port with nothing behind it.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    MiscUtil* util = MiscUtil::instance();
    const QByteArray savedUrl = util->narrowUrl(ServiceUrl::Logout);
    ASSERT_TRUE(savedUrl.endsWith("user/logout")) << savedUrl.toStdString();
    // The stored url is used by reference; it is swapped for the unreachable one and restored
    // right after the call.
    util->narrowUrl(ServiceUrl::Logout) =
        "https://localhost:" + QByteArray::number(closedPort) + "/vd/user/logout";
    timer.restart();
    adapter->AccLogout(false);
    const qint64 unreachableMs = timer.elapsed();
    util->narrowUrl(ServiceUrl::Logout) = savedUrl;
    EXPECT_LT(unreachableMs, 10000);

    // Nothing is delivered and nothing is shown for a logout.
    ASSERT_TRUE(flushWindows());
    EXPECT_TRUE(received().isEmpty());
    EXPECT_EQ(env().boxCount(), 0);
}

// A closing program's logout gives up within its short bound on a service that does not answer
// (the ordinary logout would wait out its 15 s receive limit), and the ordinary bound is left as
// it was for the next logout.
TEST_F(WebNormalAdapterTest, LogoutAtExitWaitsOnlyItsShortBound) {
    FakeReply frozen = FakeReply::service(0);
    frozen.delayMs = 60000;
    env().service().script("/vd/user/logout", frozen);
    const qint32 ordinary = adapter->logoutRequest().mOverallLimit;

    QElapsedTimer timer;
    timer.start();
    adapter->AccLogoutAtExit(false);
    const qint64 elapsedMs = timer.elapsed();
    std::printf("the logout at exit gave up after %lld ms\n", static_cast<long long>(elapsedMs));
    // The logout must wait at least its short bound, within 100 ms, and still end well before the
    // ordinary limit.
    EXPECT_GE(elapsedMs, WebNormalAdapter::ExitLogoutLimitMs - 100);
    EXPECT_LT(elapsedMs, 3500);
    const auto requests = env().service().requestsFor("/vd/user/logout");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].field("token"), QStringLiteral("tok-4711"));
    // false here is sent as keepRepeat 0.
    EXPECT_EQ(requests[0].field("keepRepeat"), QStringLiteral("0"));
    // The exit bound is applied to this one logout only; the ordinary overall limit is unchanged.
    EXPECT_EQ(adapter->logoutRequest().mOverallLimit, ordinary);

    ASSERT_TRUE(flushWindows());
    EXPECT_TRUE(received().isEmpty());
    EXPECT_EQ(env().boxCount(), 0);
}

// --- teardown --------------------------------------------------------------------------------

TEST_F(WebNormalAdapterTest, DestroyingTheAdapterWhileRequestsRunIsBoundedAndSilent) {
    // Held replies keep the two sent runs in flight while the adapter is destroyed.
    env().service().holdReplies();
    for (const char* path : {"/vd/user/get_user_name", "/vd/user/get_contact_info"})
        env().service().script(path, FakeReply::service(0, QStringLiteral("late")));
    adapter->GetUserName(1);
    // The same kind is busy, so this start is only queued.
    adapter->GetUserName(2);  // still waiting for its turn
    adapter->GetContact(3);
    // Only two requests reach the service: the first user name and the contact.
    ASSERT_TRUE(env().service().waitForRequests(2, 10s));

    QElapsedTimer timer;
    timer.start();
    adapter.reset();
    EXPECT_LT(timer.elapsed(), 10000);

    env().service().releaseReplies();
    ASSERT_TRUE(flushWindows());
    // Results released after destruction reach no window and show no box.
    EXPECT_TRUE(received().isEmpty());
    EXPECT_EQ(env().boxCount(), 0);
    // The queued second user name run was never sent.
    EXPECT_EQ(env().service().requestsFor("/vd/user/get_user_name").size(), 1);
}

}  // namespace
