#include "gui/main/TfrmNotify.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

TfrmNotify::TfrmNotify(const QString& text, QWidget* toastHost)
    : QFrame(toastHost), mToast(toastHost != nullptr) {
    setAttribute(Qt::WA_DeleteOnClose);
    if (mToast) {
        setFrameShape(QFrame::Box);
        setAutoFillBackground(true);
    } else {
        setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                       Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
        setAttribute(Qt::WA_ShowWithoutActivating);
    }
    setWindowTitle(QStringLiteral("Tovan系统公告"));
    setFixedSize(kWidth, kHeight);
    setObjectName(QStringLiteral("frmNotify"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    if (mToast) {
        auto* title = new QLabel(windowTitle(), this);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        layout->addWidget(title);
    }
    // The service's text, as plain text: no markup, "&" shown as it is, wrapped, cut off at
    // the bottom when it is longer than the window.
    lblContent = new QLabel(this);
    lblContent->setTextFormat(Qt::PlainText);
    lblContent->setWordWrap(true);
    lblContent->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblContent->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    lblContent->setText(text);
    layout->addWidget(lblContent, 1);

    tmrNextAndClose.setInterval(kShowMs);
    tmrNextAndClose.setSingleShot(true);
    connect(&tmrNextAndClose, &QTimer::timeout, this, [this] {
        tmrNextAndClose.stop();
        close();
    });
}

void TfrmNotify::present() {
    show();
    // Placed once shown, when the frame the window system adds is known.
    place();
    raise();
    tmrNextAndClose.start();
}

void TfrmNotify::place() {
    if (mToast) {
        const QWidget* host = parentWidget();
        move(std::max(0, host->width() - width() - 8), std::max(0, host->height() - height() - 8));
        return;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize outer = frameGeometry().size();
    move(area.right() + 1 - outer.width(), area.bottom() + 1 - outer.height());
}

void TfrmNotify::closeEvent(QCloseEvent* event) {
    tmrNextAndClose.stop();
    emit closed();
    QFrame::closeEvent(event);
}
