/*
 * Keeps a per-contact count of given-up messages and rebuilds the label from it: add, seen and
 * dismiss change mCounts, then follow() turns the counts into text, logs any change, and shows or
 * hides the label.
 */
#include "gui/chat/ChatUnsentNote.h"

#include "core/Constants.h"
#include "core/Log.h"
#include "gui/widgets/ChineseFonts.h"

#include <QStringList>

ChatUnsentNote::ChatUnsentNote(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("lblChatUnsent"));
    setTextFormat(Qt::PlainText);
    setFont(ChineseFonts::boldSong(10));
    setStyleSheet(QStringLiteral("color: red;"));
    hide();
}

// Joins one part per peer in list order, so counts {(a,2),(b,1)} give two parts inside the one
// fixed frame.
QString ChatUnsentNote::textFor(const QList<QPair<QString, int>>& counts) {
    QStringList parts;
    for (const auto& [peer, count] : counts)
        parts.append(peer + QStringLiteral(" 的 ") + QString::number(count) +
                     QStringLiteral(" 条"));
    return QStringLiteral("发给 ") + parts.join(QStringLiteral("、")) +
           QStringLiteral("消息未发送");
}

void ChatUnsentNote::add(const QString& peer) {
    for (auto& entry : mCounts) {
        if (entry.first == peer) {
            ++entry.second;
            follow();
            return;
        }
    }
    mCounts.append({peer, 1});
    follow();
}

void ChatUnsentNote::seen(const QString& peer) {
    // A peer not listed leaves the counts as they were, so follow() finds the same text and logs
    // nothing.
    mCounts.removeIf([&](const QPair<QString, int>& entry) { return entry.first == peer; });
    follow();
}

void ChatUnsentNote::dismiss() {
    mCounts.clear();
    follow();
}

void ChatUnsentNote::follow() {
    const QString now = mCounts.isEmpty() ? QString() : textFor(mCounts);
    // What the member was told, in the log too: a report of a lost message can then be matched
    // with what the status bar said.
    if (now != text())
        writeLog(LogLevel::Info, Const::kLogUi,
                 now.isEmpty() ? QByteArray("status bar: the unsent note goes")
                               : QByteArray("status bar: ") + now.toUtf8());
    // The label is emptied, not just hidden, so the next add compares against an empty text and is
    // logged.
    if (now.isEmpty()) {
        clear();
        hide();
        return;
    }
    setText(now);
    show();
}
