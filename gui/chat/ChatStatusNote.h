#pragma once

#include "core/Messages.h"

#include <QLabel>

// The status bar's word on the chat connection: nothing while chat is up (or before its first
// connection), a red note while the member's own connection is down and the chat thread is
// getting it back. A label of its own, beside the status bar's other notes; it never takes their
// place or their text.
class ChatStatusNote : public QLabel {
public:
    explicit ChatStatusNote(QWidget* parent = nullptr);

    // The connection has ended as `how` says: the note says so, until dismiss().
    void showEnd(ChatEnd how);
    // The connection is up again, or the member has logged out: the note goes.
    void dismiss();
};
