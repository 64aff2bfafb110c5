#pragma once

#include <QWidget>

// The hint of the bottom advert: a borderless box in blue 宋体 on a lilac ground, centred over
// the advert text just above the status bar. It never takes the focus. Plain text only.
class TPelkHintWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxTextWidth = 800;

    explicit TPelkHintWindow(QWidget* parent = nullptr);

    // Shows `text` with its horizontal centre at anchorX and its bottom edge 2 pixels above
    // anchorY (screen coordinates), or as near to that as keeps it inside the screen.
    void activateHint(const QString& text, int anchorX, int anchorY);
    QString text() const { return mText; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString mText;
};
