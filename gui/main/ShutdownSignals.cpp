/*
 * Relays the stop signals through a pipe. The handler writes one byte per signal, and the notifier
 * on the read end calls readSignal in the event loop, which empties the pipe and emits the last
 * number read. The pipe is a file-level global shared by the handler and the instance, so a second
 * instance finds it open and sets nothing up.
 */
#include "gui/main/ShutdownSignals.h"

#include "core/Log.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>

namespace {

int g_pipe[2] = {-1, -1};

extern "C" void onStopSignal(int signalNumber) {
    // The interrupted code may be about to read errno, so the handler puts it back as it found it.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds a stop request: the byte may be dropped.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

ShutdownSignals::ShutdownSignals(QObject* parent) : QObject(parent) {
    // Non-blocking, so a full pipe never stalls the handler and the read loop ends once the pipe
    // is empty.
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        writeLog(LogLevel::Warn, "ClientMain", "stop signals not handled: no pipe");
        return;
    }
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // System calls interrupted by the handler restart instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    // SIGHUP: the terminal the program was started from went away.
    if (::sigaction(SIGTERM, &action, nullptr) != 0 || ::sigaction(SIGINT, &action, nullptr) != 0 ||
        ::sigaction(SIGHUP, &action, nullptr) != 0) {
        writeLog(LogLevel::Warn, "ClientMain", "stop signals not handled: sigaction failed");
        return;
    }
    mNotifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(mNotifier, &QSocketNotifier::activated, this, &ShutdownSignals::readSignal);
}

ShutdownSignals::~ShutdownSignals() {
    // Only an instance that installed the handlers puts the default actions back.
    if (mNotifier) {
        ::signal(SIGTERM, SIG_DFL);
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGHUP, SIG_DFL);
    }
    for (int& fd : g_pipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void ShutdownSignals::readSignal() {
    unsigned char byte = 0;
    int last = 0;
    while (::read(g_pipe[0], &byte, 1) == 1)
        last = byte;
    // Signal numbers are never zero, so zero means no byte was read.
    if (last != 0)
        emit stopRequested(last);
}
