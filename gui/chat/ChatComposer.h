#pragma once

#include "gui/chat/ChatDrafts.h"

#include <QList>
#include <QString>
#include <QWidget>

class QAction;
class QKeyEvent;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;

// Where the member writes in the chat window: the input, and below it the note on what was not
// sent, "发送", the ▼ send-key menu ("按Enter发送" / "按Ctrl+Enter发送", kept in the settings) and
// "关闭". The send key sends (`sendRequested`) from the input and from the read-only views the
// window names (`sendFrom`: the conversation, the history); Enter on a button presses it. In the
// input, Enter with Ctrl or Shift held where it does not send breaks the line, Tab moves on and
// Ctrl+Tab types a tab. What the member typed for each contact and has not sent stays with that
// contact.
//
// Owned by the chat window; UI thread only.
class ChatComposer : public QWidget {
    Q_OBJECT
public:
    static const QString NoContactNote;
    static const QString NotConnectedNote;
    static const QString WaitingNote;

    explicit ChatComposer(QWidget* parent);

    QString text() const;
    void clear();
    // 0: Enter sends, 1: Ctrl+Enter sends; kept as the member's setting.
    void setSendStyle(int index);
    // The keyboard goes to the input.
    void focusInput();
    // The send key sends while `view` (read-only, beside the input) has the keyboard.
    void sendFrom(QWidget* view);

    // The note below the input on why a text was not sent (empty: none).
    QString note() const;
    void showNote(const QString& text);
    // The note goes if it is `text`.
    void clearNote(const QString& text = QString());

    // The member leaves `from` for `to`: the input's text stays with `from`, and `to`'s comes back.
    void switchPeer(const QString& from, const QString& to);
    // The unsent texts per contact, the one in the input (for `peer`) included; and taking them
    // over from a window this one replaces (the input shows `peer`'s).
    ChatDrafts takeDrafts(const QString& peer) const;
    void adoptDrafts(const ChatDrafts& drafts, const QString& peer);

    QPlainTextEdit* edtSend = nullptr;
    QLabel* lblSendNote = nullptr;
    QPushButton* send = nullptr;
    QPushButton* btnSendStyle = nullptr;
    QPushButton* btnClose = nullptr;
    QMenu* sendStyleMenu = nullptr;
    QAction* Enter1 = nullptr;
    QAction* CtrlEnter1 = nullptr;

signals:
    // The send key or "发送".
    void sendRequested();
    // The input's text changed (typed, sent, or another contact's shown).
    void draftsChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildBottomTool();
    void buildSendStyleMenu();
    void showText(const QString& text);
    bool sendKeyPressed(const QKeyEvent* key);
    // Enter alone or Ctrl+Enter, as the member's setting says.
    bool isSendKey(const QKeyEvent* key) const;

    ChatDrafts mDrafts;
    QList<QObject*> mSendViews;
    QAction* act1 = nullptr;
};
