#include "gui/chat/ChatLineWriter.h"

#include "core/Constants.h"
#include "core/Log.h"
#include "gui/chat/ChatLogPages.h"
#include "gui/widgets/ChineseFonts.h"

#include <QColor>
#include <QFontMetricsF>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextEdit>

namespace {

// Two blanks before every line of a message's text.
const QString kIndent = QStringLiteral("  ");

}  // namespace

QTextEdit* ChatLineWriter::newView(QWidget* parent, const char* name) {
    auto* view = new QTextEdit(parent);
    view->setObjectName(QString::fromLatin1(name));
    view->setReadOnly(true);
    view->setAcceptRichText(false);
    view->setUndoRedoEnabled(false);  // filled by the program: undo steps would only grow
    view->setFont(ChineseFonts::tahoma(11));
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return view;
}

QTextCursor ChatLineWriter::append(QTextEdit* view, const QString& text, const QString& time,
                                   const QString& sender, bool own) {
    QTextCursor cursor(view->document());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    format.setForeground(own ? QColor(Qt::blue) : QColor(Qt::black));
    if (!view->document()->isEmpty())
        cursor.insertBlock(QTextBlockFormat());
    // insertText never reads markup: what a peer typed is shown as typed.
    cursor.insertText(
        QStringLiteral("(") + time + QStringLiteral(") ") + sender + QStringLiteral(":"), format);
    // Stays at the header's end while the text goes in after it.
    QTextCursor headerEnd = cursor;
    headerEnd.setKeepPositionOnInsert(true);
    // Every line of the text starts after the two blanks: a line of its own, and one that the
    // view's width wraps (the blanks hang in front of the first line of each).
    const qreal indent = QFontMetricsF(view->document()->defaultFont()).horizontalAdvance(kIndent);
    QTextBlockFormat body;
    body.setLeftMargin(indent);
    body.setTextIndent(-indent);
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|[\\r\\n\\x{2028}\\x{2029}]"));
    for (const QString& line : text.split(lineBreak)) {
        cursor.insertBlock(body);
        cursor.insertText(kIndent + line, format);
    }
    return headerEnd;
}

QList<QTextCursor> ChatLineWriter::showPage(QTextEdit* view, const QList<ChatLog>& entries,
                                            const QString& ownName) {
    view->clear();
    QList<QTextCursor> headers;
    for (const ChatLog& entry : entries) {
        QString shown;
        if (!ChatLogPages::formatCreateDate(entry.createDate, shown))
            writeLog(
                LogLevel::Warn, Const::kLogChatUi,
                "chat-log entry " + QByteArray::number(entry.messageId) +
                    " has a broken createDate, shown as received: " + entry.createDate.toUtf8());
        headers.append(append(view, entry.content, shown, entry.sender, entry.sender == ownName));
    }
    return headers;
}
