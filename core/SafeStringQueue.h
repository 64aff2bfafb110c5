#pragma once

#include <QString>
#include <QStringList>
#include <mutex>

// Locked holder of pushed texts (the JSON bodies of update pushes). The chat thread pushes, the
// feed's message thread takes. Each push is kept as its own entry and taken oldest first, one
// entry per pushed-update message, so a burst of pushes loses none.
class SafeStringQueue {
public:
    SafeStringQueue() = default;
    SafeStringQueue(const SafeStringQueue&) = delete;
    SafeStringQueue& operator=(const SafeStringQueue&) = delete;

    // Appends the text.
    void Push(const QString& text);
    // Takes the oldest entry; the empty text when there is none.
    QString Pop();
    // Takes the oldest entry into `text`; false (and `text` untouched) when there is none.
    bool TryPop(QString& text);
    // Takes back the newest entry when it equals `text` (a push whose notice could not be
    // delivered); true when it was removed.
    bool Withdraw(const QString& text);

    int Count() const;
    bool IsEmpty() const { return Count() == 0; }
    void Clear();

private:
    QStringList mTextList;
    mutable std::mutex mTextLock;
};
