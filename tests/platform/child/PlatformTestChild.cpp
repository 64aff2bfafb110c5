// A second process for the platform tests: it takes the single-instance lock or reads a saved
// flag the way another copy of the program would, and reports through its exit code. The
// environment (XDG folders) comes from the test that starts it.
//
//   try-lock NAME      exit 0 when the lock was taken (released again at exit), 3 when refused
//   hold-lock NAME     prints "locked" or "refused", holds the lock until stdin closes, exit 0
//   lock-and-die NAME  takes the lock and ends without releasing it (exit 0), 3 when refused
//   read-bool NAME     exit 1 when the saved flag is true, 0 when false, 2 when missing
//   folder-problem HOW DIR
//                      in a mount namespace of its own (gone with the process), mounts a small
//                      file system on DIR — HOW: read-only, full, or not-writable (root's, entered
//                      as nobody) — and takes the lock with the data folder to be made under it:
//                      exit 10 + the folder problem it was refused for, 0 when taken, 77 when no
//                      file system of its own can be mounted here
#include "platform/FolderProblem.h"
#include "platform/RegistrySettings.h"
#include "platform/SingleInstanceLock.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

constexpr int Refused = 3;
constexpr int Usage = 64;
constexpr int ProblemBase = 10;
constexpr int CannotMount = 77;

int folderProblem(const char* how, const char* dir) {
    const bool readOnly = std::strcmp(how, "read-only") == 0;
    const bool full = std::strcmp(how, "full") == 0;
    const bool notWritable = std::strcmp(how, "not-writable") == 0;
    if (!readOnly && !full && !notWritable)
        return Usage;
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tovan-test", dir, "tmpfs", readOnly ? MS_RDONLY : 0, "size=64k,mode=0755") != 0)
        return CannotMount;
    if (full) {
        const QByteArray filler = QByteArray(dir) + "/filler";
        const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT, 0600);
        if (fd < 0)
            return CannotMount;
        const QByteArray block(4096, 'x');
        while (::write(fd, block.constData(), size_t(block.size())) > 0) {
        }
        ::close(fd);
    }
    if (notWritable && (::setgid(65534) != 0 || ::setuid(65534) != 0))
        return CannotMount;
    qputenv("XDG_DATA_HOME", QByteArray(dir) + "/share");
    SingleInstanceLock lock(QStringLiteral("tovan-folder-problem"));
    const int code = lock.tryLock() ? 0 : ProblemBase + int(lock.folderProblem());
    // Ended at once: a process that changed its user may no longer read its own /proc entries,
    // which the leak checker of the sanitizer builds walks at a normal end.
    std::_Exit(code);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "folder-problem") == 0)
        return folderProblem(argv[2], argv[3]);
    if (argc != 3)
        return Usage;
    const char* command = argv[1];
    const QString name = QString::fromLocal8Bit(argv[2]);

    if (std::strcmp(command, "try-lock") == 0) {
        SingleInstanceLock lock(name);
        return lock.tryLock() ? 0 : Refused;
    }
    if (std::strcmp(command, "hold-lock") == 0) {
        SingleInstanceLock lock(name);
        const bool locked = lock.tryLock();
        std::printf("%s\n", locked ? "locked" : "refused");
        std::fflush(stdout);
        while (std::fgetc(stdin) != EOF) {
        }
        return 0;
    }
    if (std::strcmp(command, "lock-and-die") == 0) {
        auto* lock = new SingleInstanceLock(name);  // never released: the process "crashes"
        if (!lock->tryLock())
            return Refused;
        std::fflush(stdout);
        std::_Exit(0);
    }
    if (std::strcmp(command, "read-bool") == 0) {
        if (!RegistrySettings::contains(name))
            return 2;
        return RegistrySettings::readBool(name) ? 1 : 0;
    }
    return Usage;
}
