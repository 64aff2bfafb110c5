// Linked into every test program of the thread-sanitizer build (-DTOVAN_TSAN=ON) only.
//
// QProcess starts a child with clone(CLONE_VM | CLONE_VFORK | CLONE_PIDFD): the child borrows
// the parent's memory until it calls exec. clang 14's ThreadSanitizer intercepts clone and runs
// its after-fork bookkeeping in that child, on the parent's own thread state (shared memory,
// shared TLS); the parent then finds its state already taken and stops with
// "CHECK failed: tsan_rtl.cpp:234 ((!thr->slot)) != (0)" in SlotAttachAndLock.
//
// This definition takes the place of the sanitizer's weak `clone` and hands the call on to the
// sanitizer's own interceptor with the child given a copy of the memory instead of a loan
// (fork semantics). That is the path Qt itself takes on kernels without process descriptors:
// the child still runs Qt's start-up code and exec, the parent still learns of a failed exec
// through Qt's pipe, and the sanitizer sees a fork it handles. Threads (CLONE_THREAD) and every
// other clone pass through unchanged.
#include <sched.h>
#include <sys/types.h>

#include <cstdarg>

extern "C" int __interceptor_clone(int (*fn)(void*), void* stack, int flags, void* arg, ...);

extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...) {
    va_list extra;
    va_start(extra, arg);
    pid_t* parentTid = va_arg(extra, pid_t*);
    void* tls = va_arg(extra, void*);
    pid_t* childTid = va_arg(extra, pid_t*);
    va_end(extra);
    constexpr int kLoan = CLONE_VM | CLONE_VFORK;
    if ((flags & kLoan) == kLoan && !(flags & CLONE_THREAD))
        flags &= ~kLoan;
    return __interceptor_clone(fn, stack, flags, arg, parentTid, tls, childTid);
}
