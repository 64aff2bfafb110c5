#include "gui/publish/TfrmUploadPrompt.h"

#include "gui/InfoBox.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// Hides a window while a message box shows (the first one shown while this lives) and brings it
// back, in front and with the keyboard where it was, when this goes. The box may come later than
// asked for (it waits while the member types): until it does, the window stays his.
class StepAside : public QObject {
public:
    explicit StepAside(QWidget* window)
        : mWindow(window && window->isVisible() ? window : nullptr) {
        if (mWindow)
            qApp->installEventFilter(this);
    }
    ~StepAside() override {
        if (!mHidden || !mWindow)
            return;
        mWindow->show();
        mWindow->raise();
        mWindow->activateWindow();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && !mHidden && mWindow &&
            qobject_cast<QMessageBox*>(watched)) {
            mHidden = true;
            qApp->removeEventFilter(this);
            mWindow->hide();
        }
        return false;
    }

private:
    QPointer<QWidget> mWindow;
    bool mHidden = false;
};

}  // namespace

TfrmUploadPrompt::TfrmUploadPrompt(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setAttribute(Qt::WA_DeleteOnClose);
    // It belongs to no window, and a window manager stacks a window that does not take the
    // focus under the active one: above every window instead, as the system notice, without
    // taking the keyboard from the publish dialog.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QStringLiteral("信息发布提交成功"));
    setFixedSize(300, 160);
    auto* column = new QVBoxLayout(this);
    lblPred = new QLabel(QStringLiteral("您发布的"), this);
    lblPred->setObjectName(QStringLiteral("lblPred"));
    lblMsg = new QLabel(this);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    lblMsg->setTextFormat(Qt::PlainText);
    lblMsg->setWordWrap(true);
    lblMsg->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(lblPred);
    column->addWidget(lblMsg, 1);
    // "已" + blank + "提交成功" in bold blue + "，您可以继续发布或关闭发布窗口。"
    auto* line = new QHBoxLayout;
    line->setSpacing(0);
    lblSucc = new QLabel(QStringLiteral("提交成功"), this);
    lblSucc->setObjectName(QStringLiteral("lblSucc"));
    lblSucc->setStyleSheet(QStringLiteral("color: blue; font-weight: bold;"));
    lblSucc2 = new QLabel(QStringLiteral("，您可以继续发布或关闭发布窗口。"), this);
    lblSucc2->setObjectName(QStringLiteral("lblSucc2"));
    line->addWidget(new QLabel(QStringLiteral("已 "), this));
    line->addWidget(lblSucc);
    line->addWidget(lblSucc2);
    line->addStretch();
    column->addLayout(line);

    tmrClose.setSingleShot(true);
    tmrClose.setInterval(CloseAfterMs);
    connect(&tmrClose, &QTimer::timeout, this, &QWidget::close);
    tmrClose.start();
}

void TfrmUploadPrompt::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.right() + 1 - frameGeometry().width(),
             area.bottom() + 1 - frameGeometry().height());
    }
}

void TfrmUploadPrompt::announce(const QString& content, QWidget* aside) {
    // The dialog steps aside for the box with its text; the box is then the one window the member
    // reads and answers, and he is back in the dialog, where he left it, once he has.
    const StepAside stepAside(aside);
    // The outcome comes when the service answers, maybe while the member types elsewhere.
    InfoBox::infoUnasked(content);
    auto* prompt = new TfrmUploadPrompt();
    prompt->lblMsg->setText(content);
    prompt->show();
}
