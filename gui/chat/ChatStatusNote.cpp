/*
 * Builds the status bar's red chat-connection label, hidden at first; showEnd sets the text chosen
 * for how the connection ended and shows it, and dismiss empties and hides it again.
 */
#include "gui/chat/ChatStatusNote.h"

#include "gui/widgets/ChineseFonts.h"

namespace {

// What the note says for an end.
QString textFor(ChatEnd how) {
    switch (how) {
        case ChatEnd::Refused:
            return QStringLiteral("聊天登录被拒绝，稍后重试");
        case ChatEnd::Replaced:
            return QStringLiteral("聊天账号已在别处登录，聊天已断开");
        case ChatEnd::Lost:
            break;
    }
    // Lost, and any value outside the enum, reach this shared text.
    return QStringLiteral("聊天已断开，正在重新连接…");
}

}  // namespace

ChatStatusNote::ChatStatusNote(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("lblChatStatus"));
    setTextFormat(Qt::PlainText);
    setFont(ChineseFonts::boldSong(10));
    setStyleSheet(QStringLiteral("color: red;"));
    hide();
}

void ChatStatusNote::showEnd(ChatEnd how) {
    setText(textFor(how));
    show();
}

void ChatStatusNote::dismiss() {
    clear();
    hide();
}
