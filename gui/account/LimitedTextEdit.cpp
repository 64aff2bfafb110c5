/*
 * Cuts the text back after every change by reacting to its own textChanged signal.
 */
#include "gui/account/LimitedTextEdit.h"

LimitedTextEdit::LimitedTextEdit(int limit, QWidget* parent) : QTextEdit(parent), mLimit(limit) {
    setAcceptRichText(false);
    connect(this, &QTextEdit::textChanged, this, &LimitedTextEdit::cutToLimit);
}

void LimitedTextEdit::cutToLimit() {
    const QString text = toPlainText();
    if (text.size() <= mLimit)
        return;
    // This emits textChanged again; the re-entered call finds the text within the limit and
    // returns.
    setPlainText(text.left(mLimit));
    moveCursor(QTextCursor::End);
}
