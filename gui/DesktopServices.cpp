#include "gui/DesktopServices.h"

#include "core/Log.h"
#include "core/MiscUtil.h"
#include "gui/BoxText.h"
#include "gui/DisplayLoss.h"
#include "gui/widgets/KeyboardReturn.h"
#include "gui/widgets/TypingGuard.h"
#include "platform/HintSound.h"
#include "platform/UrlOpener.h"

#include <QAbstractButton>
#include <QApplication>
#include <QByteArrayView>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QGridLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLibrary>
#include <QMessageBox>
#include <QScreen>
#include <QSpacerItem>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <chrono>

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

// A window manager's title bar puts the window's icon and its buttons beside the caption and
// elides a caption that does not fit ("···"): openbox's default theme takes 108 pixels of a
// frame for them. A short text alone would make a box narrower than that.
constexpr int kTitleBarButtonsWidth = 120;

void makeRoomForCaption(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    QFont captionFont = box.font();
    captionFont.setBold(true);
    const QMargins margins = grid->contentsMargins();
    const int width = QFontMetrics(captionFont).horizontalAdvance(box.windowTitle()) +
                      kTitleBarButtonsWidth - margins.left() - margins.right();
    // A row of its own under the others: the box sizes itself from its layout's least width.
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

// QMessageBox wraps a text wider than its room (half the screen, at most 500 pixels, less its
// icon and margins) wherever the room ends, which can leave the last one or two characters of a
// sentence on a line of their own. The text comes to it already broken into lines of about equal
// width that fit that room.
void balanceText(QMessageBox& box, const QString& text) {
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    QScreen* screen = box.screen();
    if (!label || !screen || !box.layout())
        return;
    box.ensurePolished();
    label->setWordWrap(false);
    box.layout()->activate();
    const int chrome = box.layout()->minimumSize().width() - label->minimumSizeHint().width();
    const int room = std::min(screen->availableGeometry().width() / 2, 500) - chrome;
    // A few pixels to spare, so the box's own wrapping never breaks a line again.
    box.setText(BoxText::balanced(text, label->fontMetrics(), room - 8));
}

// QMessageBox presses the button whose letter the member typed (是(Y), 否(N)) only a tenth of a
// second later, to show it pressed: meanwhile the box keeps the keyboard, and the keys he types on
// at once go into it and are lost. The letter, or the button's Alt shortcut, answers at once, as
// Enter and Escape do, and the keys after it go where the keyboard goes next.
class LetterAnswersAtOnce : public QObject {
public:
    explicit LetterAnswersAtOnce(QMessageBox* box) : QObject(box), mBox(box) {
        box->installEventFilter(this);
        for (QAbstractButton* button : box->buttons())
            button->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Shortcut) {
            auto* button = qobject_cast<QAbstractButton*>(watched);
            if (!button || !button->isEnabled() ||
                static_cast<QShortcutEvent*>(event)->isAmbiguous())
                return false;
            button->click();
            return true;
        }
        if (event->type() != QEvent::KeyPress || watched != mBox)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier))
            return false;
        for (QAbstractButton* button : mBox->buttons()) {
            const QKeySequence shortcut = button->shortcut();
            if (!shortcut.isEmpty() && button->isEnabled() && key->key() == shortcut[0].key()) {
                button->click();
                return true;
            }
        }
        return false;
    }

private:
    QMessageBox* mBox;
};

}  // namespace

int showMessageBox(const MessageBoxRequest& request) {
    // A box the member did not ask for waits until he pauses: it never comes between him and
    // the control he types in.
    const bool unasked = request.flags & MessageBoxService::Unasked;
    if (unasked)
        TypingGuard::waitForPause();
    // He is in the window that has the keyboard: once he has answered, it goes back there.
    if (unasked && !TypingGuard::isProtecting(QApplication::activeWindow()))
        KeyboardReturn::memberIn(QApplication::activeWindow());
    QMessageBox* box = makeMessageBox(request);
    const int chosen = box->exec();
    KeyboardReturn::leave(box, true);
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

namespace {

// Qt's own messages are for developers: on a machine without a sound server, for one, Qt
// Multimedia warns of the missing server and device (in Qt's default category, partly from its
// event handlers, so no narrower mark catches them). They go to the client's log, not to the
// member's terminal; the member just hears no chime. The program's own category ("tovan", which a
// developer switches on with QT_LOGGING_RULES), fatal messages and whatever comes before the log
// exists go on to the handler that was in place before. What the program tells the member on its
// terminal it writes there itself, not through Qt's logging.
QtMessageHandler g_nextMessageHandler = nullptr;

void routeQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    const QByteArrayView category = context.category ? context.category : "default";
    if (type == QtFatalMsg || category == "tovan" || MiscUtil::instance() == nullptr) {
        g_nextMessageHandler(type, context, text);
    } else {
        const LogLevel level =
            type == QtDebugMsg || type == QtInfoMsg ? LogLevel::Info : LogLevel::Warn;
        writeLog(level, "Qt",
                 category == "default"
                     ? text
                     : QString::fromLatin1(category) + QStringLiteral(": ") + text);
    }
    // Logged first: the lost display's warning is the last Qt says before it ends the process.
    if (type == QtWarningMsg)
        DisplayLoss::onQtWarning(text);
}

void routeQtMessagesToLog() {
    const QtMessageHandler previous = qInstallMessageHandler(routeQtMessage);
    if (previous != routeQtMessage)  // installed again: the handler before stays the next one
        g_nextMessageHandler = previous;
}

using ChimePlayer = void (*)(const char* source);

// The sound module next to the executable (or where this build put it); loaded once, on the
// first call from any thread, and kept. Null when it cannot be loaded: the program stays silent.
ChimePlayer chimePlayer() {
    static const ChimePlayer player = []() -> ChimePlayer {
        const QStringList places = {
            QCoreApplication::applicationDirPath() + QStringLiteral("/tovan-chime.so"),
            QStringLiteral(TOVAN_CHIME_MODULE)};
        for (const QString& place : places) {
            QLibrary module(place);
            if (!module.load())
                continue;
            if (auto play = reinterpret_cast<ChimePlayer>(module.resolve("tovan_chime_play")))
                return play;
        }
        writeLog(LogLevel::Warn, "Sound", "sound module not found, the hint sound stays silent");
        return nullptr;
    }();
    return player;
}

void playChime() {
    if (ChimePlayer play = chimePlayer())
        play(HintSound::source().toString().toUtf8().constData());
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
    balanceText(*box, request.text);
    makeRoomForCaption(*box);
    new LetterAnswersAtOnce(box);
    if (request.flags & MessageBoxService::Unasked)
        TypingGuard::protect(box);
    return box;
}

void installDesktopServices() {
    MessageBoxService::setSink(showMessageBox);
    routeQtMessagesToLog();
    HintSound::setPlayer(playChime);
    // The sound module loads off the UI thread a while after the start, ready for the first
    // chime without slowing the start down.
    QTimer::singleShot(std::chrono::seconds(5), qApp,
                       [] { QThreadPool::globalInstance()->start([] { chimePlayer(); }); });
    UrlOpener::setOpener(desktopLinkOpener());
}

QString noBrowserText(const QUrl& url) {
    return QStringLiteral(
               "未能打开浏览器：本机没有找到可以打开链接的浏览器。\n"
               "请安装浏览器，或把下面的地址复制到浏览器中打开：\n") +
           url.toString();
}

UrlOpener::Opener desktopLinkOpener() {
    return [](const QUrl& url) {
        if (QDesktopServices::openUrl(url))
            return true;
        writeLog(LogLevel::Warn, "UI", "no browser could open " + url.toEncoded());
        MessageBoxService::show(noBrowserText(url), QStringLiteral("提示"),
                                MessageBoxService::Ok | MessageBoxService::Warning);
        return false;
    };
}
