#include "gui/widgets/WindowForward.h"

#include "gui/widgets/KeyboardReturn.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace {

const char* const kWaiterName = "windowForwardWaiter";
const char* const kExposeWaiterName = "windowForwardExposeWaiter";

std::function<void(QWidget*)>& alerter() {
    static std::function<void(QWidget*)> installed;
    return installed;
}

void alert(QWidget* window) {
    if (alerter())
        alerter()(window);
    else
        QApplication::alert(window);
}

// A child of the window's native window: asks for attention once the window system shows it.
class ExposeWaiter : public QObject {
public:
    ExposeWaiter(QWidget* window, QWindow* handle) : QObject(handle), mWindow(window) {
        setObjectName(QString::fromLatin1(kExposeWaiterName));
        handle->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* handle = static_cast<QWindow*>(watched);
        if (event->type() == QEvent::Expose && handle->isExposed()) {
            // Once only: no event reaches the waiter after this.
            handle->removeEventFilter(this);
            if (!mWindow->isActiveWindow())
                alert(mWindow);
            deleteLater();
        }
        return false;
    }

private:
    QWidget* mWindow;
};

// A child of the window: waits for the modal dialogs to end, then brings the window forward.
// It goes with the window when that closes first.
class ModalEndWaiter : public QObject {
public:
    explicit ModalEndWaiter(QWidget* window) : QObject(window), mWindow(window) {
        setObjectName(QString::fromLatin1(kWaiterName));
    }

    void watch(QWidget* modal) {
        if (mModal == modal)
            return;
        if (mModal)
            mModal->removeEventFilter(this);
        mModal = modal;
        modal->installEventFilter(this);
        connect(modal, &QObject::destroyed, this, &ModalEndWaiter::checkSoon);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == mModal && event->type() == QEvent::Hide)
            checkSoon();
        return false;
    }

private:
    // After the dialog's own hiding has run to its end (its parent activated).
    void checkSoon() {
        QTimer::singleShot(0, this, [this] { check(); });
    }

    void check() {
        if (mDone)
            return;
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != mWindow) {
            watch(modal);  // the dialog that opened the one that closed is still there
            return;
        }
        mDone = true;
        KeyboardReturn::bringForward(mWindow);
        deleteLater();
    }

    QWidget* mWindow;
    QPointer<QWidget> mModal;
    bool mDone = false;
};

}  // namespace

namespace WindowForward {

void bringForward(QWidget* window) {
    QWidget* modal = QApplication::activeModalWidget();
    KeyboardReturn::bringForward(window);
    if (!modal || modal == window || window->isAncestorOf(modal))
        return;
    QObject* found =
        window->findChild<QObject*>(QString::fromLatin1(kWaiterName), Qt::FindDirectChildrenOnly);
    auto* waiter = dynamic_cast<ModalEndWaiter*>(found);
    if (!waiter)
        waiter = new ModalEndWaiter(window);
    waiter->watch(modal);
}

void askForAttention(QWidget* window) {
    if (window->isActiveWindow())
        return;
    QWindow* handle = window->windowHandle();
    if (!handle || handle->isExposed()) {
        alert(window);
        return;
    }
    if (!handle->findChild<QObject*>(QString::fromLatin1(kExposeWaiterName),
                                     Qt::FindDirectChildrenOnly))
        new ExposeWaiter(window, handle);
}

void setAlerter(std::function<void(QWidget*)> replacement) {
    alerter() = std::move(replacement);
}

}  // namespace WindowForward
