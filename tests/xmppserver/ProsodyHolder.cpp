// Starts a server, prints its process id and waits for standard input to close. A test kills
// this program outright to check that the server does not outlive it.
#include "tests/xmppserver/ProsodyServer.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s CERTIFICATE KEY\n", argv[0]);
        return 2;
    }
    ProsodyServer server(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("%lld\n", static_cast<long long>(server.pid()));
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}
