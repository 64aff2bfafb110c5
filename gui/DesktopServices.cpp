#include "gui/DesktopServices.h"

#include "platform/HintSound.h"
#include "platform/UrlOpener.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPointer>
#include <QSoundEffect>

namespace {

QMessageBox::Icon iconFor(int flags) {
    switch (flags & MessageBoxService::IconMask) {
        case MessageBoxService::Error:
            return QMessageBox::Critical;
        case MessageBoxService::Question:
            return QMessageBox::Question;
        case MessageBoxService::Warning:
            return QMessageBox::Warning;
        case MessageBoxService::Information:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

int showBox(const MessageBoxRequest& request) {
    QMessageBox* box = makeMessageBox(request);
    const int chosen = box->exec();
    delete box;
    switch (chosen) {
        case QMessageBox::Cancel:
            return MessageBoxService::IdCancel;
        case QMessageBox::Yes:
            return MessageBoxService::IdYes;
        case QMessageBox::No:
            return MessageBoxService::IdNo;
        default:
            return MessageBoxService::IdOk;
    }
}

void playChime() {
    // One effect for the whole run, owned by the application object on the UI thread.
    static QPointer<QSoundEffect> effect;
    if (effect == nullptr) {
        effect = new QSoundEffect(qApp);
        effect->setSource(HintSound::source());
    }
    effect->play();
}

}  // namespace

QMessageBox* makeMessageBox(const MessageBoxRequest& request) {
    auto* box = new QMessageBox(QApplication::activeWindow());
    box->setWindowTitle(request.caption);
    box->setTextFormat(Qt::PlainText);  // service and member texts are never markup
    box->setText(request.text);
    box->setIcon(iconFor(request.flags));
    switch (request.flags & MessageBoxService::ButtonMask) {
        case MessageBoxService::OkCancel:
            box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            box->setDefaultButton(QMessageBox::Ok);
            break;
        case MessageBoxService::YesNo:
            box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box->setDefaultButton(QMessageBox::Yes);
            break;
        default:
            box->setStandardButtons(QMessageBox::Ok);
            break;
    }
    return box;
}

void installDesktopServices() {
    MessageBoxService::setSink(showBox);
    HintSound::setPlayer(playChime);
    UrlOpener::setOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); });
}
