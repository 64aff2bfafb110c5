#pragma once

#include <QByteArray>
#include <QObject>
#include <QUrl>

class QSoundEffect;

// The short chime played when new matching offers arrive ("HINT_TONE", embedded in the program).
// Playing never waits for the sound to end, a new play() starts it over, and a machine without an
// audio device stays silent.
class HintSound : public QObject {
    Q_OBJECT
public:
    static HintSound& instance();

    // Starts the sound and returns at once. Called from another thread, it is handed to the UI
    // thread.
    void play();

    // The embedded WAV file; empty when the resource is missing.
    static QByteArray data();
    // Where the embedded sound is found ("qrc:/sounds/HINT_TONE.wav").
    static QUrl source();

private:
    HintSound();

    QSoundEffect* m_effect = nullptr;
};
