/*
 * A mutex-guarded first-in, first-out list of texts: Push appends at the back, Pop and TryPop take
 * from the front, and Withdraw removes only the back entry, each under the lock.
 */
#include "core/SafeStringQueue.h"

void SafeStringQueue::Push(const QString& text) {
    std::lock_guard guard(mTextLock);
    mTextList.append(text);
}

QString SafeStringQueue::Pop() {
    QString text;
    // An empty queue and a pushed empty text both yield the empty text here.
    TryPop(text);
    return text;
}

bool SafeStringQueue::TryPop(QString& text) {
    std::lock_guard guard(mTextLock);
    if (mTextList.isEmpty())
        return false;
    text = mTextList.takeFirst();
    return true;
}

bool SafeStringQueue::Withdraw(const QString& text) {
    std::lock_guard guard(mTextLock);
    if (mTextList.isEmpty() || mTextList.constLast() != text)
        return false;
    mTextList.removeLast();
    return true;
}

int SafeStringQueue::Count() const {
    std::lock_guard guard(mTextLock);
    return int(mTextList.size());
}

void SafeStringQueue::Clear() {
    std::lock_guard guard(mTextLock);
    mTextList.clear();
}
