#pragma once

#include <QTimer>
#include <QWidget>

// A ring of dots that turns while something is under way (a pending login, an update download).
class ActivityIndicator : public QWidget {
    Q_OBJECT
public:
    explicit ActivityIndicator(QWidget* parent = nullptr);

    void start();
    void stop();
    bool isAnimating() const { return mTimer.isActive(); }

    QSize sizeHint() const override { return QSize(32, 32); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer mTimer;
    int mStep = 0;
};
