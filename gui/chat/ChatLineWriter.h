#pragma once

#include "webapi/ChatLog.h"

#include <QList>
#include <QString>
#include <QTextCursor>

class QTextEdit;
class QWidget;

// Writes chat messages into a view, as the conversation and the history panel show them: a line
// "(time) sender:" and then each line of the text after two blanks, the member's own in blue. A
// text is written as text, never read as markup.
//
// UI thread only.
class ChatLineWriter {
public:
    // A read-only view for chat lines (the program fills it; the member may select and copy).
    static QTextEdit* newView(QWidget* parent, const char* name);
    // Adds one message at the end of `view`; `own`: the member sent it. Returns a cursor at the
    // end of its header line.
    static QTextCursor append(QTextEdit* view, const QString& text, const QString& time,
                              const QString& sender, bool own);
    // Shows the entries of a chat-log page, and nothing else, in `view`; `ownName` is the
    // member's user name. An entry whose time cannot be read shows it as received (and is
    // logged). Returns a cursor at the end of each entry's header line, in the entries' order.
    static QList<QTextCursor> showPage(QTextEdit* view, const QList<ChatLog>& entries,
                                       const QString& ownName);
};
