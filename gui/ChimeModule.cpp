// The hint sound's player, built as a module of its own: Qt Multimedia and the sound libraries
// under it load only when the program first needs a sound, not with the program.
#include <QCoreApplication>
#include <QPointer>
#include <QSoundEffect>
#include <QUrl>

// Plays the sound at `source` (a URL in UTF-8). One effect for the whole run, owned by the
// application object; call on the UI thread only.
extern "C" Q_DECL_EXPORT void tovan_chime_play(const char* source) {
    static QPointer<QSoundEffect> effect;
    if (effect == nullptr) {
        effect = new QSoundEffect(QCoreApplication::instance());
        effect->setSource(QUrl(QString::fromUtf8(source)));
    }
    effect->play();
}
