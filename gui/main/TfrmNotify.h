#pragma once

#include <QFrame>
#include <QTimer>

class QLabel;

// One system notice, closing itself after six seconds. As a window of its own it sits in the
// bottom-right corner of the screen's available area; where the platform does not let a window
// place itself (Wayland) it is made as a toast inside a host widget instead (bottom-right of
// the host). It deletes itself when it closes.
class TfrmNotify : public QFrame {
    Q_OBJECT
public:
    static constexpr int kWidth = 428;
    static constexpr int kHeight = 253;
    static constexpr int kShowMs = 6000;

    // `toastHost` null: a window of its own; otherwise a toast inside it.
    explicit TfrmNotify(const QString& text, QWidget* toastHost = nullptr);

    // Shows it at its place and starts the close timer.
    void present();

    QLabel* lblContent = nullptr;
    QTimer tmrNextAndClose;

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool mToast = false;
};
