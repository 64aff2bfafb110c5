/*
 * Two checks on the hint sound. The first parses the embedded tone byte by byte as RIFF/WAVE with
 * little-endian readers, walking its chunks to check the PCM format, then measures its length,
 * peak level and last sample. The second installs a counting player with setPlayer. It expects
 * play() called from a worker to return without waiting, with the player later run on the UI
 * thread. It expects play() on the UI thread to run the player at once, and play() with an empty
 * player to run nothing.
 */
#include "platform/HintSound.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>

namespace {

// These readers do no bounds checking. Callers read only offsets inside ranges already checked
// against the array size.
quint16 u16(const QByteArray& d, qsizetype at) {
    return qFromLittleEndian<quint16>(d.constData() + at);
}
quint32 u32(const QByteArray& d, qsizetype at) {
    return qFromLittleEndian<quint32>(d.constData() + at);
}

}  // namespace

TEST(HintSoundTest, EmbeddedSoundIsAShortSoftMonoPcmWave) {
    const QByteArray wav = HintSound::data();
    ASSERT_GE(wav.size(), 44) << "the HINT_TONE resource is missing";
    ASSERT_EQ(wav.left(4), QByteArray("RIFF"));
    // The RIFF size field counts everything after its own 8 bytes of id and size, so a 44-byte
    // file must store 36.
    EXPECT_EQ(u32(wav, 4), quint32(wav.size() - 8));
    ASSERT_EQ(wav.mid(8, 4), QByteArray("WAVE"));

    // Walk the chunks: fmt first, then data.
    qsizetype at = 12;
    QByteArray samples;
    bool sawFormat = false;
    // A chunk header is a 4-byte id plus a 4-byte length, so the loop ends once fewer than 8 bytes
    // remain.
    while (at + 8 <= wav.size()) {
        const QByteArray id = wav.mid(at, 4);
        const quint32 size = u32(wav, at + 4);
        // Checking the whole chunk first keeps the fmt field reads and the data slice inside the
        // array.
        ASSERT_LE(at + 8 + qsizetype(size), wav.size()) << "chunk " << id.constData();
        if (id == "fmt ") {
            ASSERT_GE(size, 16u);
            EXPECT_EQ(u16(wav, at + 8), 1) << "PCM";
            EXPECT_EQ(u16(wav, at + 10), 1) << "mono";
            EXPECT_EQ(u32(wav, at + 12), 22050u);
            // The byte rate is the sample rate times the block align: 22050 × 2 = 44100.
            EXPECT_EQ(u32(wav, at + 16), 22050u * 2) << "byte rate";
            EXPECT_EQ(u16(wav, at + 20), 2) << "block align";
            EXPECT_EQ(u16(wav, at + 22), 16) << "bits per sample";
            sawFormat = true;
        } else if (id == "data") {
            ASSERT_TRUE(sawFormat) << "data before fmt";
            samples = wav.mid(at + 8, size);
        }
        // Chunk bodies are padded to an even length. A 9-byte body advances 8 + 9 + 1 = 18 bytes.
        at += 8 + size + (size & 1);
    }
    ASSERT_FALSE(samples.isEmpty());
    // There are two bytes per mono 16-bit sample, so 8820 bytes of data make 4410 samples, or 0.2
    // s.
    const double seconds = samples.size() / 2 / 22050.0;
    EXPECT_GT(seconds, 0.15);
    EXPECT_LT(seconds, 0.4);

    int peak = 0;
    // The i + 1 bound skips a trailing odd byte instead of reading half a sample.
    for (qsizetype i = 0; i + 1 < samples.size(); i += 2)
        peak = std::max(peak, std::abs(int(qFromLittleEndian<qint16>(samples.constData() + i))));
    EXPECT_GT(peak, 2000) << "audible";
    EXPECT_LT(peak, 20000) << "soft, far from clipping";
    // The final sample is read alone. A value near zero means playback stops without a jump in
    // level.
    EXPECT_LT(std::abs(int(qFromLittleEndian<qint16>(samples.constData() + samples.size() - 2))),
              200)
        << "ends in silence, without a click";
}

TEST(HintSoundTest, PlayFromAnyThreadRunsThePlayerOnTheUiThreadWithoutWaiting) {
    std::atomic<int> played{0};
    std::atomic<bool> onUiThread{true};
    QThread* const uiThread = QCoreApplication::instance()->thread();
    // Atomics are used because the player may run on a thread other than the test's. onUiThread
    // only ever turns false, so one call on the wrong thread is enough to fail.
    HintSound::setPlayer([&] {
        if (QThread::currentThread() != uiThread)
            onUiThread = false;
        ++played;
    });

    // First use from a worker: the sound must still belong to the UI thread, whose event loop
    // outlives any worker.
    auto worker = std::async(std::launch::async, [] {
        HintSound::instance().play();
        HintSound::instance().play();
    });
    // The worker finishes before the UI thread runs any events. A play() that blocked until the UI
    // thread ran the player would make this wait time out.
    ASSERT_EQ(worker.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // The instance is first made on the worker, yet it is expected to live on the UI thread.
    EXPECT_EQ(HintSound::instance().thread(), uiThread);
    ASSERT_TRUE(TestSupport::waitFor([&] { return played == 2; }));
    EXPECT_TRUE(onUiThread);

    HintSound::instance().play();  // on the UI thread: runs at once
    // No waiting is needed here, because a play() on the UI thread is expected to run the player
    // before it returns.
    EXPECT_EQ(played, 3);

    HintSound::setPlayer({});
    HintSound::instance().play();  // no player: silent, nothing runs
    EXPECT_EQ(played, 3);
}
