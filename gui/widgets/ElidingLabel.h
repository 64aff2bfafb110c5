#pragma once

#include <QLabel>

// A one-line label that, given less room than its text needs, shows the text's start with "…"
// instead of cutting a character in half or running into its neighbour; the whole text is then
// its tooltip. With room enough it is a plain label. Plain text only.
class ElidingLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidingLabel(QWidget* parent = nullptr);
    explicit ElidingLabel(const QString& text, QWidget* parent = nullptr);

    // What the label shows in its present width: the text, or its start with "…".
    QString shownText() const;
    bool isElided() const { return shownText() != text(); }

    // Wide enough for "…" alone: a layout short of room shrinks the label instead of cutting it.
    QSize minimumSizeHint() const override;
    // The text's width; only "…" for a label that gives way first.
    QSize sizeHint() const override;

    // A label that gives way first asks for no more than "…": its layout gives it the room the
    // others leave (with a stretch factor), so it is the first to end in "…".
    void setGivesWayFirst(bool first);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool mGivesWayFirst = false;
};
