#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <functional>

// One entry of the error table: a request status and the text the member is shown for it.
struct ErrorMsgType {
    qint32 code = 0;
    QByteArray text;  // UTF-8
};

// The table of request statuses (the service's 101-999 and the client's 8001-8006) and the one
// place that reports a failed request: a log line first, then, for the kinds of request the
// member waits for, a message box captioned "提示". Boxes are shown only on the UI thread; a
// worker thread never waits for one.
class ErrorDisplay {
public:
    ErrorDisplay();
    virtual ~ErrorDisplay();

    // Fills the table; the constructor does it, and it is read-only afterwards.
    void InitErrorTable();

    // Logs the text for `code` and, unless `requestType` is one of the kinds that are only
    // logged, shows a box. From a worker thread the box is handed to the UI thread and this
    // returns at once.
    void ShowApiError(int code, int requestType);
    // The same, and `then` runs once the box has been shown and closed (on the UI thread), or at
    // once on the calling thread when no box is shown. A dispatcher that must deliver its result
    // after the member has seen the box delivers it from `then`.
    void ShowApiError(int code, int requestType, std::function<void()> then);

    // The text for a code; "network exception" for a code that is not in the table.
    QByteArray errorText(int code) const;
    // What ShowApiError shows for (code, request type); empty when it shows nothing.
    QString errorBoxText(int code, int requestType) const;
    // Request types whose failures are only logged: list page, new messages, search, update
    // check and download, logout, adverts, the executable rename and the unused 41, 49, 51, 57.
    static bool isSilentRequestType(int requestType);
    // Codes of a request that never got an answer from the service (no connection, time-out,
    // the transport failing): 8001 and 8004.
    static bool isTransportFailure(int code);
    // Codes whose box also shows the customer-service contact text.
    static bool showsServiceContact(int code);

    // code -> text, in code order.
    QMap<qint32, QByteArray> errorTable;
    // The customer-service contact shown below the texts of the account codes; a setting.
    QString serviceContactText;

    static const char* const Caption;           // "提示"
    static const char* const UnknownErrorText;  // "network exception"
    // Shown for a publish the service failed or refused; a transport failure shows its own text,
    // since the member's text is not to blame.
    static const char* const PublishFailedText;
    static constexpr int PublishRequestType = 23;

protected:
    // Where the error line goes; the utility singleton writes it to its own log.
    virtual void writeErrorLog(const QByteArray& text);
};
