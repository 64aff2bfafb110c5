#include "gui/publish/TfrmUploadPrompt.h"

#include "gui/InfoBox.h"
#include "gui/widgets/KeyboardReturn.h"
#include "gui/widgets/ScreenFit.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// A box's text without its blanks and line breaks: the box breaks a long text into lines.
QString bare(QString text) {
    text.removeIf([](QChar c) { return c.isSpace(); });
    return text;
}

// Hides a window while the message box with `text` shows and brings it back, in front and with
// the keyboard where it was, when this goes. The box may come later than asked for (it waits
// while the member types): until it does, the window stays his, and a box he asks for meanwhile
// (a refused "发布") shows over it.
class StepAside : public QObject {
public:
    StepAside(QWidget* window, const QString& text)
        : mWindow(window && window->isVisible() ? window : nullptr), mText(bare(text)) {
        if (mWindow)
            qApp->installEventFilter(this);
    }
    ~StepAside() override {
        if (mHidden)
            KeyboardReturn::comeBack(mWindow);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto* box = qobject_cast<QMessageBox*>(watched);
        if (event->type() == QEvent::Show && !mHidden && mWindow && box &&
            bare(box->text()) == mText) {
            mHidden = true;
            qApp->removeEventFilter(this);
            KeyboardReturn::stepAside(mWindow);
        }
        return false;
    }

private:
    QPointer<QWidget> mWindow;
    QString mText;
    bool mHidden = false;
};

// How much of the window's controls (what the member clicks or types into) `frame` covers.
qint64 controlsCovered(const QWidget* window, const QRect& frame) {
    qint64 covered = 0;
    for (const QWidget* control : window->findChildren<QWidget*>()) {
        if (!control->isVisibleTo(window) || control->focusPolicy() == Qt::NoFocus ||
            control->isWindow())
            continue;
        const QRect place(control->mapTo(window, QPoint(0, 0)) + window->geometry().topLeft(),
                          control->size());
        const QRect part = place.intersected(frame);
        covered += qint64(part.width()) * part.height();
    }
    return covered;
}

}  // namespace

void TfrmUploadPrompt::keepClearOf(const QWidget* window) {
    if (!window)
        return;
    const QRect windowFrame = ScreenFit::frameGeometry(window);
    const QSize size = ScreenFit::frameGeometry(this).size();
    const Qt::Edges corners[] = {Qt::RightEdge | Qt::BottomEdge, Qt::RightEdge | Qt::TopEdge,
                                 Qt::LeftEdge | Qt::BottomEdge, Qt::LeftEdge | Qt::TopEdge};
    Qt::Edges chosen = corners[0];
    qint64 least = -1;
    for (const Qt::Edges edges : corners) {
        const QRect frame(ScreenFit::pinnedCorner(this, edges, QPoint()), size);
        if (!frame.intersects(windowFrame)) {
            ScreenFit::pin(this, edges);
            return;
        }
        if (const qint64 covered = controlsCovered(window, frame); least < 0 || covered < least) {
            least = covered;
            chosen = edges;
        }
    }
    // No corner is clear (a small screen, large letters): the notice stays under the window,
    // which comes back in front of it, and shows what the window leaves free of it. It belongs
    // to the window's owner (the main window) then: a window manager keeps it above that one,
    // where a notice that takes no keyboard would go under the active window.
    setWindowFlag(Qt::WindowStaysOnTopHint, false);
    if (QWidget* owner = window->parentWidget() ? window->parentWidget()->window() : nullptr)
        setParent(owner, windowFlags());
    ScreenFit::pin(this, chosen);
}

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
    // In the bottom-right corner of the screen, frame included.
    ScreenFit::pin(this, Qt::RightEdge | Qt::BottomEdge);
}

void TfrmUploadPrompt::announce(const QString& content, QWidget* aside) {
    // The dialog steps aside for the box with its text; the box is then the one window the member
    // reads and answers, and he is back in the dialog, where he left it, once he has.
    const QPointer<QWidget> dialog = aside;
    const StepAside stepAside(aside, content);
    // The outcome comes when the service answers, maybe while the member types elsewhere.
    InfoBox::infoUnasked(content);
    auto* prompt = new TfrmUploadPrompt();
    prompt->lblMsg->setText(content);
    // Above every window, but not over the dialog the member goes on publishing from.
    prompt->keepClearOf(dialog);
    prompt->show();
}
