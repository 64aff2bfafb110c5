// tovan-fakeservice: the fake freight service on its own, for trying the client by hand.
#include "tests/fakeservice/FakeOperations.h"
#include "tests/fakeservice/FakeService.h"
#include "tests/fakeservice/FakeState.h"
#include "tests/fakeservice/LivePublisher.h"
#include "tests/fakeservice/RepeatPoster.h"
#include "tests/fakeservice/operations/ChatLogOperations.h"
#include "tests/fakeservice/operations/FeedOperations.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <csignal>
#include <cstdio>

#include <pthread.h>

// Runs the fake service as a standalone process. It parses the options, installs every operation
// and then any frozen paths, loads sample data, prepares the live publisher and the chat recorder,
// and starts listening. It then prints the address and the sample members, wraps the upload and
// update handlers to announce changes, and starts the background posters. The main thread then
// sleeps in sigwait() until SIGINT or SIGTERM, and stops the posters before the service.
int main(int argc, char** argv) {
    // Blocked before any thread starts, so every thread inherits the mask and the main thread
    // alone takes the signals with sigwait().
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Without this block, the default action of either signal would end the process at once and
    // skip the orderly stop at the end of main.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tovan-fakeservice"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Serves the freight service's operations over HTTPS on 127.0.0.1 until "
                       "SIGINT or SIGTERM."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to listen on (0: any free port)."),
                                        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption certOption(QStringLiteral("cert"),
                                        QStringLiteral("PEM certificate of the server."),
                                        QStringLiteral("FILE"));
    const QCommandLineOption keyOption(QStringLiteral("key"),
                                       QStringLiteral("PEM private key of the server."),
                                       QStringLiteral("FILE"));
    const QCommandLineOption sampleOption(
        QStringLiteral("sample-data"), QStringLiteral("Start with sample members and messages."));
    const QCommandLineOption publishOption(
        QStringLiteral("publish-every"),
        QStringLiteral("With --sample-data: publish a new message every N seconds (0: never)."),
        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption prosodyOption(
        QStringLiteral("prosody-config"),
        QStringLiteral("Announce new and changed messages to logged-in members through this "
                       "prosody; with --sample-data every member is made a chat account there."),
        QStringLiteral("FILE"));
    const QCommandLineOption advertOption(
        QStringLiteral("advert"),
        QStringLiteral("With --sample-data: offer this GIF as the picture advert instead of the "
                       "animated demo banner."),
        QStringLiteral("FILE"));
    const QCommandLineOption noAnswerOption(
        QStringLiteral("no-answer"),
        QStringLiteral("Take the requests to PATH (as \"/vd/user/logout\") and never answer them, "
                       "as a service that has frozen; prints \"holding PATH\" for each. May be "
                       "given more than once."),
        QStringLiteral("PATH"));
    parser.addOptions({portOption, certOption, keyOption, sampleOption, publishOption,
                       prosodyOption, advertOption, noAnswerOption});
    // process() handles --help and unknown options itself and exits, so the checks below see only
    // parsed values.
    parser.process(app);

    bool portOk = false;
    // toUInt() rejects "-1" and "abc"; "70000" parses, so the range check below still refuses it.
    // Usage errors exit with 2, and a failed start exits with 1.
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "tovan-fakeservice: invalid port \"%s\"\n",
                     qPrintable(parser.value(portOption)));
        return 2;
    }
    if (!parser.isSet(certOption) || !parser.isSet(keyOption)) {
        std::fprintf(stderr, "tovan-fakeservice: --cert and --key are required\n");
        return 2;
    }

    FakeService::Options options;
    options.certFile = parser.value(certOption);
    options.keyFile = parser.value(keyOption);
    options.port = quint16(port);
    FakeService service(options);
    // The operations go in first, so a --no-answer handler set afterwards is the last one set for
    // its path.
    installAllOperations(service, service.state());
    for (const QString& frozen : parser.values(noAnswerOption)) {
        const QByteArray path = frozen.toUtf8();
        // The path is captured by value, because the loop's string goes out of scope before any
        // request arrives.
        service.setHandler(path, [path](const FakeRequest&) {
            std::printf("holding %s\n", path.constData());
            std::fflush(stdout);
            FakeReply reply = FakeReply::service(0);
            reply.delayMs = 24 * 3600 * 1000;  // longer than any client waits
            return reply;
        });
    }
    const bool sample = parser.isSet(sampleOption);
    QList<FakeMember> sampleMembers;
    if (sample) {
        service.state().loadSampleData();
        // The members are taken before loadFeedStore(), so the lists printed later leave out the
        // board's posters.
        sampleMembers = service.state().members();
        // A full board to browse and search; its posters are not listed.
        loadFeedStore(service.state());
        // An advert is only read together with --sample-data. An unreadable file ends the program
        // with 2 before anything listens.
        if (parser.isSet(advertOption)) {
            QFile file(parser.value(advertOption));
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "tovan-fakeservice: cannot read the advert \"%s\"\n",
                             qPrintable(file.fileName()));
                return 2;
            }
            // Read, change, write back: only the content is replaced, and the advert's other
            // fields stay as the sample data set them.
            FakeOfferedFile advert = service.state().gifAdvert();
            advert.content = file.readAll();
            service.state().setGifAdvert(advert);
        }
    }

    bool publishOk = false;
    // A non-numeric value leaves publishOk false. For example, "--publish-every 5" without
    // --sample-data still ends up with a zero interval, because liveBoard needs all three
    // conditions.
    const uint publishSeconds = parser.value(publishOption).toUInt(&publishOk);
    LivePublisher::Options live;
    live.interval = std::chrono::seconds(publishSeconds);
    live.prosodyConfig = parser.value(prosodyOption);
    const bool liveBoard = publishOk && publishSeconds > 0 && sample;
    if (!liveBoard)
        live.interval = std::chrono::milliseconds(0);
    // The publisher is built in every case so the handlers and the repeat poster can refer to it.
    // It is only started further down when it has work to do.
    LivePublisher publisher(service.state(), live);
    // Every member, the board's posters too, can be written to; ready before anyone is told
    // where the service is.
    if (sample && !publisher.registerChatAccounts(service.state().members()))
        std::fprintf(stderr, "tovan-fakeservice: the members were not all made chat accounts\n");

    // The demo's chat server hands every live chat message to the log the history is read from;
    // the key, known only to this process and the server, keeps anyone else from writing it.
    QByteArray chatLogKey;
    // Eight random 32-bit words make 32 bytes, which toHex() turns into a 64-character key. With
    // no prosody config the key stays empty, and that emptiness is what skips
    // connectChatRecorder() below.
    if (!live.prosodyConfig.isEmpty()) {
        quint32 random[8];
        QRandomGenerator::system()->fillRange(random);
        chatLogKey = QByteArray(reinterpret_cast<const char*>(random), sizeof random).toHex();
        installChatRecorder(service, service.state(), chatLogKey);
    }

    // By this point every handler and the chat recorder are in place, so the first request already
    // sees them.
    if (!service.start()) {
        std::fprintf(stderr, "tovan-fakeservice: %s\n", qPrintable(service.errorString()));
        return 1;
    }
    // Before the address is printed, so no member chats before his messages are kept.
    if (!chatLogKey.isEmpty() &&
        !publisher.connectChatRecorder(service.url(kChatRecorderPath), chatLogKey))
        std::fprintf(stderr,
                     "tovan-fakeservice: the chat server does not hand over live chat messages; "
                     "the chat history shows the sample conversations only\n");
    // The base URL is always the first line on stdout; the program test reads exactly that line to
    // find the port.
    std::printf("%s\n", qPrintable(service.baseUrl()));
    for (const FakeMember& member : sampleMembers)
        std::printf("member %s / %s\n", qPrintable(member.userName), qPrintable(member.password));
    for (const FakeMember& member : sampleMembers)
        std::printf("rights %s / %s: %s\n", qPrintable(member.userName),
                    qPrintable(member.password), qPrintable(memberRightsText(member)));
    std::fflush(stdout);

    if (!live.prosodyConfig.isEmpty()) {
        // What members publish, deal, delete or move to another kind is announced to the members
        // online, as the service does.
        const FakeService::Handler upload = service.handler("/vd/msg/upload/v2");
        // The wrapper calls the handler it replaces, captured by value, and only adds an
        // announcement. The publisher is captured by reference and outlives the service's use of
        // it, because publisher.stop() and service.stop() both run before main returns.
        service.setHandler("/vd/msg/upload/v2", [upload, &publisher](const FakeRequest& request) {
            FakeReply reply = upload(request);
            const QJsonObject envelope = QJsonDocument::fromJson(reply.body).object();
            if (reply.status == 200 && envelope.value(QStringLiteral("status")).toInt(-1) == 0)
                publisher.announcePublished(
                    qint64(envelope.value(QStringLiteral("data")).toDouble()));
            return reply;
        });
        const FakeService::Handler update = service.handler("/vd/msg/update");
        service.setHandler("/vd/msg/update", [update, &publisher](const FakeRequest& request) {
            FakeReply reply = update(request);
            const QJsonObject envelope = QJsonDocument::fromJson(reply.body).object();
            if (reply.status != 200 || envelope.value(QStringLiteral("status")).toInt(-1) != 0)
                return reply;
            const QByteArray push =
                LivePublisher::updatePush(request.field(QStringLiteral("action")).toInt(),
                                          request.field(QStringLiteral("id")).toLongLong(),
                                          request.field(QStringLiteral("newType")).toInt());
            // An empty push means the action has nothing for members to hear, so nothing is sent.
            if (!push.isEmpty())
                publisher.announceUpdate(push);
            return reply;
        });
    }
    // The publisher is needed both for timed posts on a live board and for forwarding
    // announcements to prosody.
    if (liveBoard || !live.prosodyConfig.isEmpty())
        publisher.start();
    // The demo carries out repeat posts as the service does; the members online hear of each.
    RepeatPoster::Options repeats;
    // Without prosody, published stays unset and repeat posts happen silently.
    if (!live.prosodyConfig.isEmpty())
        repeats.published = [&publisher](qint64 id) { publisher.announcePublished(id); };
    RepeatPoster repeatPoster(service.state(), repeats);
    if (sample)
        repeatPoster.start();

    int signal = 0;
    // app.exec() is never called, so the main thread runs no Qt event loop and simply waits here.
    // The shutdown order stops the producers of new messages before the service that serves them.
    sigwait(&stopSignals, &signal);
    repeatPoster.stop();
    publisher.stop();
    service.stop();
    return 0;
}
