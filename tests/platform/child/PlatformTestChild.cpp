// A second process for the platform tests: it takes the single-instance lock or reads a saved
// flag the way another copy of the program would, and reports through its exit code. The
// environment (XDG folders) comes from the test that starts it.
//
//   try-lock NAME      exit 0 when the lock was taken (released again at exit), 3 when refused
//   hold-lock NAME     prints "locked" or "refused", holds the lock until stdin closes, exit 0
//   lock-and-die NAME  takes the lock and ends without releasing it (exit 0), 3 when refused
//   read-bool NAME     exit 1 when the saved flag is true, 0 when false, 2 when missing
#include "platform/RegistrySettings.h"
#include "platform/SingleInstanceLock.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int Refused = 3;
constexpr int Usage = 64;

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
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
