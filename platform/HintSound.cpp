#include "platform/HintSound.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <mutex>

// The resource lives in a static library: register it explicitly, or the linker drops it.
// (Q_INIT_RESOURCE must be used outside any namespace.)
static void initResource() {
    static const bool done = [] {
        Q_INIT_RESOURCE(HintSound);
        return true;
    }();
    Q_UNUSED(done);
}

namespace {

const QString ResourcePath = QStringLiteral(":/sounds/HINT_TONE.wav");

std::mutex g_playerMutex;
HintSound::Player g_player;

}  // namespace

HintSound::HintSound() {
    initResource();
    if (QCoreApplication* app = QCoreApplication::instance())
        moveToThread(app->thread());
}

HintSound& HintSound::instance() {
    // Never destroyed, like the program's other singletons; the effect belongs to it.
    static HintSound* const sound = new HintSound;
    return *sound;
}

void HintSound::play() {
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, &HintSound::play, Qt::QueuedConnection);
        return;
    }
    Player player;
    {
        std::lock_guard lock(g_playerMutex);
        player = g_player;
    }
    if (player)
        player();
}

void HintSound::setPlayer(Player player) {
    std::lock_guard lock(g_playerMutex);
    g_player = std::move(player);
}

QByteArray HintSound::data() {
    initResource();
    QFile file(ResourcePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QUrl HintSound::source() {
    return QUrl(QStringLiteral("qrc") + ResourcePath);
}
