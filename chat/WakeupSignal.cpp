#include "chat/WakeupSignal.h"

#include <cstdint>

#include <sys/eventfd.h>
#include <unistd.h>

WakeupSignal::WakeupSignal() : mFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeupSignal::~WakeupSignal() {
    if (mFd >= 0)
        ::close(mFd);
}

void WakeupSignal::notify() {
    if (mFd < 0)
        return;
    const std::uint64_t one = 1;
    // Fails only when the counter is full, and then the descriptor is readable anyway.
    [[maybe_unused]] const ssize_t written = ::write(mFd, &one, sizeof(one));
}

void WakeupSignal::clear() {
    if (mFd < 0)
        return;
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(mFd, &count, sizeof(count));
}
