#pragma once

#include "core/Log.h"
#include "gui/chat/ChatColumns.h"

#include <QString>
#include <QWidget>

class ChatLink;
class QAction;
class QEvent;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPoint;
class QPushButton;
class QVBoxLayout;

// The chat window's left panel: the member's contacts (recent ones, all of them, or the empty
// system-message and blacklist lists) between the four buttons that choose the list, each row with
// the contact's status, and the contact menu (查看用户资料, 删除) at the selected row.
//
// The member chooses a row with a click, the arrow keys, Home/End or a typed letter: `chosen`
// tells the window, which makes that contact the one shown and written to. A row the program
// selects (the peer found again after a refill) tells nothing. The chosen row is the current one
// and the only one shown chosen, whatever the member clicks (a click below the rows leaves it so).
// Enter takes the chosen row as a click does and hands the keyboard on to the input (`rowTaken`);
// it never sends. The menu acts on the chosen row; it opens with the Menu key or Shift+F10, or with
// the right mouse button on a row, which first chooses that row as a click does (nothing opens
// where there is no row).
//
// Owned by the chat window; UI thread only.
class ChatContactList : public QWidget {
    Q_OBJECT
public:
    static constexpr int Width = ChatColumns::Contacts;
    static constexpr int Recent = 0;
    static constexpr int All = 1;

    ChatContactList(ChatLink& link, QWidget* parent);

    int mode() const { return mMode; }
    // Shows the list of `mode` (0 recent … 3 blacklist), filled afresh: nothing is selected.
    void setListMode(int mode);
    // Fills the list of the current mode afresh; nothing is selected.
    void refill();
    // Selects the row of `name`, as the program does; false when none is his.
    bool selectPeer(const QString& name);
    // The selected row's user name, empty with none.
    QString selectedName() const;
    // The selected row's user name for a menu command: with none, an ERROR line and empty.
    QString GetSelectedUserName();
    // A message from `name` waits unread, or was read: his row's icon follows.
    void markUnread(const QString& name);
    void clearUnreadMark(const QString& name);
    // Draws the rows again (their status is read at each repaint).
    void repaintRows();

    void menuGetUserinfoClick();
    void menuDeleleClick();

    QListWidget* lbxContacts = nullptr;
    QPushButton* btnLastContact = nullptr;
    QPushButton* btnAllContact = nullptr;
    QPushButton* btnSystemInfo = nullptr;
    QPushButton* btnBlockContact = nullptr;
    QMenu* contactMenu = nullptr;
    QAction* menuGetUserinfo = nullptr;
    QAction* menuDelele = nullptr;

signals:
    // The member chose the selected row (a click, also on the row already selected, or a key).
    void chosen();
    // A row is selected now, by the member or the program.
    void rowSelected();
    // The member took the selected row with Enter (after `chosen`): he goes on in the input.
    void rowTaken();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPushButton* modeButton(const QString& caption, const char* name, int mode);
    void buildMenu();
    // Whether `event` asks for the contact menu from the keyboard; opening it at the selected row.
    static bool contactMenuKey(const QEvent* event);
    // Whether `event` is Enter (with any modifier), which takes the selected row.
    static bool enterKey(const QEvent* event);
    void openMenuAtRow();
    // A right click at `at` (the viewport's coordinates): chooses the row there and opens the
    // menu for it.
    void openMenuAtPointer(const QPoint& at);
    // The current row shows itself chosen again where a click took its highlight.
    void keepChosenShown();
    // The current row while it shows chosen, else null: what the menu and Enter act on.
    QListWidgetItem* chosenItem() const;
    static void WriteLog(LogLevel level, const QByteArray& text);

    ChatLink& mLink;
    QVBoxLayout* mLayout = nullptr;
    int mMode = Recent;
    // The program, not the member, changes the list's row (a refill, the peer selected again).
    bool mByProgram = false;
};
