#include "gui/main/TfrmNotify.h"

#include "gui/widgets/ScreenFit.h"

#include <QCloseEvent>
#include <QLabel>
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
    // In the bottom-right corner of the screen, frame included, also once the window system
    // tells the frame; a toast in that of its host.
    if (mToast) {
        const QWidget* host = parentWidget();
        move(std::max(0, host->width() - width() - 8), std::max(0, host->height() - height() - 8));
    } else {
        ScreenFit::pin(this, Qt::RightEdge | Qt::BottomEdge);
    }
    show();
    raise();
    tmrNextAndClose.start();
}

void TfrmNotify::closeEvent(QCloseEvent* event) {
    tmrNextAndClose.stop();
    emit closed();
    QFrame::closeEvent(event);
}
