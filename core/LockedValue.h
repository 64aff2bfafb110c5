#pragma once

#include <mutex>
#include <utility>

// A value shared between threads: every read and write goes through its own lock. Reads hand out
// copies, so a reader never sees a value half written by another thread.
template <typename T>
class LockedValue {
public:
    LockedValue() = default;
    explicit LockedValue(T value) : mValue(std::move(value)) {}

    LockedValue(const LockedValue&) = delete;
    LockedValue& operator=(const LockedValue&) = delete;

    T get() const {
        std::lock_guard guard(mLock);
        return mValue;
    }

    void set(T value) {
        std::lock_guard guard(mLock);
        mValue = std::move(value);
    }

    LockedValue& operator=(T value) {
        set(std::move(value));
        return *this;
    }

    // Reads part of the value under the lock, e.g. read([](const X& x) { return x.role; }).
    template <typename Reader>
    auto read(Reader reader) const {
        std::lock_guard guard(mLock);
        return reader(std::as_const(mValue));
    }

    // Changes the value in place under the lock.
    template <typename Writer>
    void update(Writer writer) {
        std::lock_guard guard(mLock);
        writer(mValue);
    }

private:
    mutable std::mutex mLock;
    T mValue{};
};
