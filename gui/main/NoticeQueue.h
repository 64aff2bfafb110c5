#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

class QWidget;
class TfrmNotify;

// System notices, shown one after the other so that none is lost or hidden under another when
// several arrive at once: each stays its six seconds (or until the member closes it), then the
// next one appears.
class NoticeQueue : public QObject {
    Q_OBJECT
public:
    // `host`: the main window, which hosts the toasts where notices cannot be windows of their
    // own.
    explicit NoticeQueue(QWidget* host);
    ~NoticeQueue() override;

    void push(const QString& text);

    // The notice on screen (null when none) and the texts still waiting.
    TfrmNotify* current() const;
    QStringList pending() const { return mPending; }

    // Whether notices are toasts inside the host: on Wayland, where a window cannot place
    // itself on the screen.
    static bool usesToasts();

private:
    void showNext();

    QWidget* mHost;
    QStringList mPending;
    QPointer<TfrmNotify> mCurrent;
};
