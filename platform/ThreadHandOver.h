#pragma once

// Marks an object handed from one thread to another through Qt's own locking (a posted event),
// which ThreadSanitizer cannot see because Qt Core is not built with it: `release` on the
// sending thread just before the hand-over, `acquire` on the receiving thread when it takes the
// object. Everything the sender wrote before the release is then known to come before what the
// receiver does after the acquire. In other builds both do nothing.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TOVAN_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define TOVAN_THREAD_SANITIZER 1
#endif

#ifdef TOVAN_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace ThreadHandOver {

inline void release([[maybe_unused]] const void* object) {
#ifdef TOVAN_THREAD_SANITIZER
    __tsan_release(const_cast<void*>(object));
#endif
}

inline void acquire([[maybe_unused]] const void* object) {
#ifdef TOVAN_THREAD_SANITIZER
    __tsan_acquire(const_cast<void*>(object));
#endif
}

}  // namespace ThreadHandOver
