// tovan-demo-peer: a member on the chat server of the demo, for scripts that check the demo from
// outside. Logs in, asks to have the other member as a contact (as the client does before its
// first message), writes one chat message to him and waits for his answer:
//   tovan-demo-peer --user carrier --password carrier123 --port 5222 --ca ca.crt
//                   --to poster7 --text "你好" [--domain localhost] [--timeout 20]
// Prints "answer from JID: TEXT" and exits 0 when an answer came in time; exits 1 otherwise
// (2 for a wrong command line).
#include "tests/xmppserver/TestXmppClient.h"

#include <gloox/message.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

int usage(const char* problem) {
    std::fprintf(stderr,
                 "tovan-demo-peer: %s\nusage: tovan-demo-peer --user NAME --password PW --port N "
                 "--ca FILE --to NAME --text TEXT [--domain D] [--timeout SECONDS]\n",
                 problem);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> options{{"--domain", "localhost"}, {"--timeout", "20"}};
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc)
            return usage("an option lacks its value");
        options[argv[i]] = argv[i + 1];
    }
    for (const char* required : {"--user", "--password", "--port", "--ca", "--to", "--text"}) {
        if (options[required].empty())
            return usage((std::string(required) + " is required").c_str());
    }
    const std::string domain = options["--domain"];
    const int port = std::atoi(options["--port"].c_str());
    const int timeout = std::atoi(options["--timeout"].c_str());
    if (port <= 0 || port > 65535 || timeout <= 0)
        return usage("--port and --timeout take positive numbers");

    TestXmppClient client({.jid = options["--user"] + "@" + domain + "/peer",
                           .password = options["--password"],
                           .port = static_cast<unsigned short>(port),
                           .caFile = options["--ca"]});
    client.start();
    const auto limit = std::chrono::seconds(timeout);
    if (!client.waitFor([](const TestXmppClient::State& s) { return s.available || s.finished; },
                        limit) ||
        !client.state().available) {
        std::fprintf(stderr, "tovan-demo-peer: not logged in at the chat server\n");
        client.stop();
        return 1;
    }

    const std::string peer = options["--to"] + "@" + domain;
    client.subscribe(peer);
    client.sendMessage(peer, gloox::Message::Chat, options["--text"]);
    const auto fromPeer = [&peer](const TestXmppClient::ReceivedMessage& m) {
        return m.from.rfind(peer, 0) == 0 && !m.body.empty();
    };
    const bool answered = client.waitFor(
        [&](const TestXmppClient::State& s) {
            for (const auto& m : s.messages) {
                if (fromPeer(m))
                    return true;
            }
            return false;
        },
        limit);
    int status = 1;
    for (const auto& m : client.state().messages) {
        if (fromPeer(m)) {
            std::printf("answer from %s: %s\n", m.from.c_str(), m.body.c_str());
            status = 0;
            break;
        }
        if (m.from.rfind(peer, 0) == 0)
            std::fprintf(stderr, "tovan-demo-peer: %s sent type %d without text\n", m.from.c_str(),
                         m.type);
    }
    if (!answered)
        std::fprintf(stderr, "tovan-demo-peer: no answer from %s\n", peer.c_str());
    std::fflush(stdout);
    client.stop();
    return status;
}
