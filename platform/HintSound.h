#pragma once

#include <QByteArray>
#include <QObject>
#include <QUrl>

#include <functional>

// The short chime played when new matching offers arrive ("HINT_TONE", embedded in the program).
// What actually plays it is installed by the windows layer (the engines link no audio library);
// tests install a recorder. Playing never waits for the sound to end, and with no player
// installed the program stays silent.
class HintSound : public QObject {
    Q_OBJECT
public:
    // Plays the embedded sound; runs on the UI thread and must return at once.
    using Player = std::function<void()>;

    static HintSound& instance();

    // Starts the sound and returns at once. Called from another thread, it is handed to the UI
    // thread, where the player runs.
    void play();

    // Replaces the player; an empty one leaves the program silent.
    static void setPlayer(Player player);

    // The embedded WAV file; empty when the resource is missing.
    static QByteArray data();
    // Where the embedded sound is found ("qrc:/sounds/HINT_TONE.wav").
    static QUrl source();

private:
    HintSound();
};
