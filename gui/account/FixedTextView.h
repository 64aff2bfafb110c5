#pragma once

#include <QTextEdit>

// A borderless, read-only box for a fixed plain text with a fixed line height, so a text of a
// known number of lines fits its window whatever the font's own line spacing.
class FixedTextView : public QTextEdit {
    Q_OBJECT

public:
    FixedTextView(const QFont& font, qreal lineHeight, QWidget* parent = nullptr);

    void setFixedText(const QString& text);

private:
    qreal mLineHeight;
};
