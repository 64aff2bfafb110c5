/*
 * Maps request status codes to the texts the member sees, and reports failures. ShowApiError
 * always logs the code's text through writeErrorLog, then asks errorBoxText what to show.
 * errorBoxText returns one of three things: nothing for silent request types, the fixed publish
 * text, or the table text plus the service contact for account codes. When there is a box,
 * MessageBoxService shows it and the optional continuation runs after it closes; otherwise the
 * continuation runs at once.
 */
#include "core/ErrorDisplay.h"

#include "core/Log.h"
#include "platform/MessageBoxService.h"

const char* const ErrorDisplay::Caption = "提示";
const char* const ErrorDisplay::UnknownErrorText = "network exception";
const char* const ErrorDisplay::PublishFailedText =
    "发送失败！！！请检查信息内容是否含有非法字符或文字过多";

namespace {

// The default customer-service line; the settings may replace it.
const char* const kDefaultServiceContact = "如需帮助，请联系客服。";

}  // namespace

// The default contact line is set first; the table is filled afterwards.
ErrorDisplay::ErrorDisplay() : serviceContactText(QString::fromUtf8(kDefaultServiceContact)) {
    InitErrorTable();
}

ErrorDisplay::~ErrorDisplay() = default;

void ErrorDisplay::InitErrorTable() {
    static const ErrorMsgType entries[] = {
        {101, "此用户名已经注册"},
        {102, "此设备已经注册"},
        {103, "用户名或者密码错误，可在登录界面找回密码"},
        {104, "此端口已经被占用，可在登录界面解绑端口"},
        {105, "userid no exists"},
        {106, "deviceid is null"},
        {107, "deviceid invalid"},
        {108, "deviceid has bind"},
        {109, "此端口已经被占用，可在登录界面解绑端口"},
        {112, "账号停用:可能由于长时间不在线、违规、或被投诉等原因导致"},
        {113, "账号不存在"},
        {121, "此设备没被授权"},
        {201, "token is null"},
        {202, "token expire"},
        {203, "token invalid"},
        {204, "para error"},
        {205, "para userid error"},
        {206, "para id error"},
        {301, "没有发布权限"},
        {302, "没有更改权限"},
        {303, "msg id not match userid"},
        {999, "unknow error"},
        {8001, "网络异常"},
        {8002, "客户端请求错误"},
        {8003, "服务器错误"},
        {8004, "请求失败"},
        {8005, "其他请求错误"},
        {8006, "分析返回数据错误"},
    };
    // Clearing first keeps a second call from mixing old entries with the fixed list.
    errorTable.clear();
    for (const ErrorMsgType& entry : entries)
        errorTable.insert(entry.code, entry.text);
}

QByteArray ErrorDisplay::errorText(int code) const {
    const auto it = errorTable.constFind(code);
    // Code 500 is not in the table, so it gets "network exception".
    return it != errorTable.constEnd() ? it.value() : QByteArray(UnknownErrorText);
}

bool ErrorDisplay::isSilentRequestType(int requestType) {
    switch (requestType) {
        case 18:
        case 22:
        case 32:
        case 41:
        case 49:
        case 51:
        case 52:
        case 53:
        case 54:
        case 55:
        case 56:
        case 57:
        case 64:
            return true;
        default:
            return false;
    }
}

bool ErrorDisplay::isTransportFailure(int code) {
    return code == 8001 || code == 8004;
}

bool ErrorDisplay::showsServiceContact(int code) {
    switch (code) {
        case 103:
        case 104:
        case 109:
        case 112:
        case 113:
        case 121:
            return true;
        default:
            return false;
    }
}

// Order matters: a silent type shows nothing for any code, and the publish type then replaces
// every non-transport text. Code 103 on request type 23 shows PublishFailedText without the
// contact, while 8001 on type 23 shows its table text. Code 103 on another non-silent type shows
// its table text, a newline and serviceContactText.
QString ErrorDisplay::errorBoxText(int code, int requestType) const {
    if (isSilentRequestType(requestType))
        return {};
    if (requestType == PublishRequestType && !isTransportFailure(code))
        return QString::fromUtf8(PublishFailedText);
    QString text = QString::fromUtf8(errorText(code));
    if (showsServiceContact(code))
        text += QLatin1Char('\n') + serviceContactText;
    return text;
}

// Forwards with an empty continuation.
void ErrorDisplay::ShowApiError(int code, int requestType) {
    ShowApiError(code, requestType, {});
}

void ErrorDisplay::ShowApiError(int code, int requestType, std::function<void()> then) {
    // The log line comes first, for every request type, and holds the text only.
    writeErrorLog(errorText(code));
    const QString boxText = errorBoxText(code, requestType);
    if (boxText.isEmpty()) {
        if (then)
            then();
        return;
    }
    // The box's result code is ignored and only the continuation runs; with no continuation,
    // afterBox stays empty.
    std::function<void(int)> afterBox;
    if (then)
        afterBox = [then = std::move(then)](int) { then(); };
    MessageBoxService::showThen(boxText, QString::fromUtf8(Caption),
                                int(MessageBoxService::Ok) | int(MessageBoxService::Information),
                                std::move(afterBox));
}

void ErrorDisplay::writeErrorLog(const QByteArray& text) {
    // The tag is the same text as Const::kLogApiRequest.
    writeLog(LogLevel::Error, QByteArrayLiteral("API_REQUEST"), QString::fromUtf8(text));
}
