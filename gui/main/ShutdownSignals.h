#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the UI thread: the handler only writes the signal
// number into a pipe (all a handler may safely do), and a socket notifier reads it in the event
// loop. One instance per process.
class ShutdownSignals : public QObject {
    Q_OBJECT
public:
    explicit ShutdownSignals(QObject* parent = nullptr);
    ~ShutdownSignals() override;

    // False when the pipe or the handlers could not be set up (the signals then keep their
    // default action).
    bool isActive() const { return mNotifier != nullptr; }

signals:
    void stopRequested(int signalNumber);

private:
    void readSignal();

    QSocketNotifier* mNotifier = nullptr;
};
