#pragma once

#include "gui/chat/ChatColumns.h"
#include "webapi/ChatLog.h"

#include <QList>
#include <QWidget>

class ChatLogPages;
class NewestLineFollower;
class QPushButton;
class QTextEdit;

// The chat window's history panel, right of the conversation and hidden until "聊天记录" opens
// it: the conversation with the peer shown, newest page first, and "查看更多" adding the older
// pages above (`moreWanted`), until a page brings nothing new. It opens at its newest line; an
// older page is shown from its top, where its entries are. The entries are kept in the window's
// `ChatLogPages`.
//
// Owned by the chat window; UI thread only.
class ChatHistoryPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int Width = ChatColumns::History;

    ChatHistoryPanel(ChatLogPages& pages, QWidget* parent);

    // A page of the history for the panel arrived; `ownName` is the member's user name.
    void addPage(const QList<ChatLog>& page, const QString& ownName);
    // Empties the panel; it waits for no page any more.
    void clear();

    QTextEdit* edtLogs = nullptr;
    QPushButton* btnMore = nullptr;

signals:
    // "查看更多".
    void moreWanted();

private:
    ChatLogPages& mPages;
    // Keeps the panel at its newest line while it shows it.
    NewestLineFollower* mFollower = nullptr;
};
