/*
 * Builds the history panel, a read-only view above a button that asks for older pages. It shows
 * each page that arrives by merging it into the shared ChatLogPages history and then rewriting the
 * whole view from that merged list.
 */
#include "gui/chat/ChatHistoryPanel.h"

#include "gui/chat/ChatLineWriter.h"
#include "gui/chat/ChatLogPages.h"
#include "gui/widgets/NewestLineFollower.h"

#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>
#include <QVBoxLayout>

ChatHistoryPanel::ChatHistoryPanel(ChatLogPages& pages, QWidget* parent)
    : QWidget(parent), mPages(pages) {
    setObjectName(QStringLiteral("pnlChatLogs"));
    setFixedWidth(Width);
    auto* logsColumn = new QVBoxLayout(this);
    logsColumn->setContentsMargins(0, 0, 0, 0);
    logsColumn->setSpacing(0);
    edtLogs = ChatLineWriter::newView(this, "edtLogs");
    mFollower = NewestLineFollower::attach(edtLogs);
    logsColumn->addWidget(edtLogs, 1);
    btnMore = new QPushButton(QStringLiteral("查看更多"), this);
    btnMore->setObjectName(QStringLiteral("btnMore"));
    btnMore->setFixedHeight(28);
    connect(btnMore, &QPushButton::clicked, this, &ChatHistoryPanel::moreWanted);
    logsColumn->addWidget(btnMore);
    hide();
}

void ChatHistoryPanel::addPage(const QList<ChatLog>& page, const QString& ownName) {
    // Read before the page is merged: only a panel's first page opens at the newest line.
    const bool firstPage = mPages.history().isEmpty();
    // An empty page, or one whose entries are all shown already, disables the button; in the
    // second case the view is still drawn again.
    if (page.isEmpty() || mPages.addHistoryPage(page) == 0) {
        btnMore->setEnabled(false);
        if (page.isEmpty())
            return;
    }
    // The history opens at its newest line; an older page asked for with "查看更多" is shown
    // from its top, where the entries it brought are.
    if (firstPage)
        mFollower->toEnd();
    ChatLineWriter::showPage(edtLogs, mPages.history(), ownName);
    if (!firstPage)
        edtLogs->verticalScrollBar()->setValue(0);
}

void ChatHistoryPanel::clear() {
    mPages.clearHistory();
    // Also drops the panel's request, so a page still on its way is treated as stale.
    mPages.forget(ChatLogPages::HistoryPanel);
    edtLogs->clear();
}
