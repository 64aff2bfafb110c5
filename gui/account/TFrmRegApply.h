#pragma once

#include <QDialog>

class FixedTextView;

// The disclaimer window of the registration terms: the disclaimer text, read-only; closed with
// its close box.
class TFrmRegApply : public QDialog {
    Q_OBJECT

public:
    explicit TFrmRegApply(QWidget* parent = nullptr);

private:
    FixedTextView* Memo2 = nullptr;
};
