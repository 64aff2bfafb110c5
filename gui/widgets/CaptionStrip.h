#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

// A strip across the top of a window that carries the text other systems paint into the window
// frame (name, version, contact line). Linux window managers own the frame, so the text goes
// into the window itself, with the same font, colour and left offset. Plain text only.
class CaptionStrip : public QWidget {
    Q_OBJECT
public:
    explicit CaptionStrip(QWidget* parent = nullptr);

    // The strip the detail and profile dialogs carry: "T o v a n" in bold blue 宋体 12 pt,
    // `textLeft` pixels in, named "captionStrip".
    static CaptionStrip* dialogCaption(int textLeft, QWidget* parent);

    void setText(const QString& text);
    QString text() const { return mText; }
    void setTextColor(const QColor& color);
    QColor textColor() const { return mColor; }
    // Left offset of the text in pixels.
    void setTextLeft(int left);
    // The font the text is drawn in (the widget's own font stays for anything else).
    void setCaptionFont(const QFont& font);
    QFont captionFont() const { return mFont; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString mText;
    QColor mColor = Qt::blue;
    QFont mFont;
    int mLeft = 50;
};
