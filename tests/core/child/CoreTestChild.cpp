// A second process for the core tests that need one: saves of "LocalData" that are killed in
// the middle, that run without the right to write the folder, or that run out of space.
//
//   save-and-hang PATH     saves new settings; once half the bytes are written it prints
//                          "half-written" and waits to be killed
//   save-unprivileged PATH saves new settings as an unprivileged user when started as root
//                          (as itself otherwise); prints "saved 0|1" and the store's log lines
//   save-full DIR SIZE SPACE
//                          puts a small file system over DIR (SPACE "tmpfs": a tmpfs of its own
//                          in a private mount namespace when the rights allow, otherwise, and
//                          for "file-size-limit", a limit on the size of files), saves a small
//                          file, fills the space, saves a new file of SIZE ("small": fits the
//                          file's write buffer, "large": several writes), and prints
//                          "space tmpfs|file-size-limit", "saved 0|1", "intact yes|no", the
//                          files left and the log lines
#include "core/LocalDataStore.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>
#include <cstdio>

namespace {

void say(const QByteArray& line) {
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
}

void sayLog(LocalDataStore& store) {
    store.setLogSink([](LogLevel level, const QString& text) {
        if (level == LogLevel::Error)
            say("log " + text.toUtf8());
    });
}

// New settings large enough that a save takes several writes.
void change(LocalDataStore& store, int entries) {
    for (int i = 0; i < entries; ++i)
        store.searchHistory.append(QStringLiteral("child key %1").arg(i));
}

class HangingStore : public LocalDataStore {
public:
    using LocalDataStore::LocalDataStore;

protected:
    bool writeLocalDataBytes(QIODevice& file, const QByteArray& bytes) override {
        file.write(bytes.left(bytes.size() / 2));
        if (auto* device = qobject_cast<QFileDevice*>(&file))
            device->flush();
        say("half-written");
        for (;;)
            pause();
    }
};

int saveAndHang(const QString& path) {
    HangingStore store(path);
    store.LoadLocalData();
    change(store, 2000);
    store.SaveLocalData();
    return 3;  // not reached
}

int saveUnprivileged(const QString& path) {
    const bool dropped = geteuid() == 0;
    if (dropped && (setgid(65534) != 0 || setuid(65534) != 0)) {
        say("cannot drop privileges");
        return 2;
    }
    {
        LocalDataStore store(path);
        sayLog(store);
        change(store, 10);
        say(QByteArray("saved ") + (store.SaveLocalData() ? "1" : "0"));
    }
    // Once the user has changed, a sanitizer build's leak check can no longer read this
    // process's threads in /proc and fails the exit; the store is gone, so end here.
    if (dropped) {
        std::fflush(stdout);
        _exit(0);
    }
    return 0;
}

bool smallTmpfsOver(const QString& dir) {
    const QByteArray target = QFile::encodeName(dir);
    return unshare(CLONE_NEWNS) == 0 &&
           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("tovan-test", target.constData(), "tmpfs", 0, "size=64k") == 0;
}

int saveFull(const QString& dir, const QByteArray& size, const QByteArray& space) {
    const QString path = dir + QStringLiteral("/LocalData");
    const bool tmpfs = space == "tmpfs" && smallTmpfsOver(dir);
    say(QByteArray("space ") + (tmpfs ? "tmpfs" : "file-size-limit"));

    LocalDataStore first(path);
    first.setLogSink([](LogLevel, const QString&) {});
    change(first, 5);
    if (!first.SaveLocalData()) {
        say("first save failed");
        return 2;
    }
    QFile written(path);
    if (!written.open(QIODevice::ReadOnly))
        return 2;
    const QByteArray before = written.readAll();
    written.close();

    if (tmpfs) {
        // Fill what is left of the 64 KiB.
        QFile filler(dir + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly))
            return 2;
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    } else {
        // Files may not grow past 100 bytes: less than either save needs, more than a line of
        // the log says.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{100, RLIM_INFINITY};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 100;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 2;
    }

    LocalDataStore second(path);
    sayLog(second);
    change(second, size == "large" ? 5000 : 6);
    say(QByteArray("saved ") + (second.SaveLocalData() ? "1" : "0"));

    QFile after(path);
    const bool intact = after.open(QIODevice::ReadOnly) && after.readAll() == before;
    say(QByteArray("intact ") + (intact ? "yes" : "no"));
    const QStringList left = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    say("files " + left.join(QLatin1Char(',')).toUtf8());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    const QByteArray mode = argv[1];
    const QString path = QFile::decodeName(argv[2]);
    if (mode == "save-and-hang")
        return saveAndHang(path);
    if (mode == "save-unprivileged")
        return saveUnprivileged(path);
    if (mode == "save-full" && argc == 5)
        return saveFull(path, argv[3], argv[4]);
    return 2;
}
