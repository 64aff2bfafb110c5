#pragma once

#include <QTextEdit>

// A multi-line plain-text box that keeps at most `limit` characters, like a length-limited
// edit: typing or pasting beyond the limit cuts the text back.
class LimitedTextEdit : public QTextEdit {
    Q_OBJECT

public:
    LimitedTextEdit(int limit, QWidget* parent = nullptr);

    int limit() const { return mLimit; }

private:
    void cutToLimit();

    int mLimit;
};
