/*
 * A read-only plain-text box whose setFixedText gives every block of the text one fixed line
 * height.
 */
#include "gui/account/FixedTextView.h"

#include <QTextBlockFormat>
#include <QTextCursor>

FixedTextView::FixedTextView(const QFont& font, qreal lineHeight, QWidget* parent)
    : QTextEdit(parent), mLineHeight(lineHeight) {
    setFrameShape(QFrame::NoFrame);
    setReadOnly(true);
    setAcceptRichText(false);
    setFont(font);
}

void FixedTextView::setFixedText(const QString& text) {
    setPlainText(text);
    // The format is applied after setPlainText, since setting the text rebuilds the document's
    // blocks.
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLineHeight(mLineHeight, QTextBlockFormat::FixedHeight);
    cursor.mergeBlockFormat(format);
}
