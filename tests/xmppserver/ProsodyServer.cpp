/*
 * Runs a throwaway prosody server for tests out of a private temporary folder. start() copies the
 * certificate and key into that folder, then tries up to two ports through startOnce().
 * startOnce() writes the config with writeConfig(), launches prosody, and polls its pid file, log
 * and port until it serves clients. Set-up calls go either through a one-shot prosodyctl process
 * (runTool) or as Lua lines through one admin shell kept open in m_shell (runShell, runShellLine).
 * Every failure is stored by fail() in m_lastError, stopProcess() closes the shell before ending
 * the server, and each child process is tied to the test process through dieWithParent().
 */
#include "tests/xmppserver/ProsodyServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// These bound the wait for prosody to start and serve clients, the wait for a process to end after
// SIGTERM or SIGKILL, and each prosodyctl run or shell answer.
constexpr int kStartTimeoutMs = 15000;
constexpr int kStopTimeoutMs = 5000;
constexpr int kToolTimeoutMs = 15000;
// A unix socket path (prosody's admin socket) must fit in sockaddr_un.
constexpr int kMaxSocketPath = 100;

// Ties a child to the thread that started it: when the test process dies, however it dies, the
// kernel kills the child too.
void dieWithParent(QProcess& process) {
    // Taken in the parent before the fork, so the child can compare it with getppid() afterwards.
    const pid_t parent = ::getpid();
    // The modifier runs in the child between fork and exec; exit code 127 ends the child before
    // the program ever runs.
    process.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died before the line above took effect.
        if (::getppid() != parent)
            ::_exit(127);
    });
}

// Binding port 0 on loopback makes the OS pick a free port, and the probe closes again at once; 0
// means no port could be bound. The port is only known free at that moment.
quint16 freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// Used while polling, so the 200 ms limit keeps each round short; the connection is dropped at
// once either way.
bool portAccepts(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    const bool connected = socket.waitForConnected(200);
    socket.abort();
    return connected;
}

// An empty array stands for both a missing file and an empty one, and callers treat both as not
// there yet.
QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The last lines of a text, enough to say why something failed without flooding the output.
QString tail(const QByteArray& text, int lines = 15) {
    QList<QByteArray> all = text.trimmed().split('\n');
    if (all.size() > lines)
        all = all.mid(all.size() - lines);
    return QString::fromUtf8(all.join('\n'));
}

}  // namespace

ProsodyServer::ProsodyServer(QString certificateFile, QString keyFile)
    : m_certificateFile(std::move(certificateFile)), m_keyFile(std::move(keyFile)) {}

// A test that returns early or fails an assertion still ends its server here.
ProsodyServer::~ProsodyServer() {
    stop();
}

bool ProsodyServer::start(QString* error) {
    // Copies m_lastError into the caller's string only on failure, so every return path fills
    // `error` the same way.
    const auto report = [&](bool ok) {
        if (!ok && error)
            *error = m_lastError;
        return ok;
    };
    // A running server is kept as it is; a stopped one has its old process and shell cleared
    // before a new folder replaces m_dir.
    if (isRunning())
        return true;
    stop();
    m_lastError.clear();

    if (!QFile::exists(m_certificateFile))
        return report(
            fail(QStringLiteral("certificate file not found: %1").arg(m_certificateFile)));
    if (!QFile::exists(m_keyFile))
        return report(fail(QStringLiteral("key file not found: %1").arg(m_keyFile)));

    // QTemporaryDir replaces the XXXXXX with random characters, so parallel tests get separate
    // folders.
    m_dir =
        std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tovan-xmpp-XXXXXX"));
    if (!m_dir->isValid())
        return report(
            fail(QStringLiteral("cannot create a temporary folder: %1").arg(m_dir->errorString())));
    // Measured on the longest path prosody will bind, the admin socket under data, in UTF-8 bytes
    // because that is what sockaddr_un holds.
    if (dirPath(QStringLiteral("data/prosody.sock")).toUtf8().size() > kMaxSocketPath)
        return report(fail(QStringLiteral("temporary folder path too long for a unix socket: %1")
                               .arg(m_dir->path())));

    // prosody also indexes every certificate in its certificate folder, so that folder holds
    // exactly the pair it is meant to serve.
    QDir root(m_dir->path());
    if (!root.mkdir(QStringLiteral("data")) || !root.mkdir(QStringLiteral("certs")))
        return report(fail(QStringLiteral("cannot create folders in %1").arg(root.path())));
    // data will hold accounts and rosters, so only the owner may enter it.
    QFile::setPermissions(dirPath(QStringLiteral("data")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString certCopy = dirPath(QStringLiteral("certs/localhost.crt"));
    const QString keyCopy = dirPath(QStringLiteral("certs/localhost.key"));
    // QFile::copy does not overwrite, which is no obstacle here because the certs folder was just
    // created empty.
    if (!QFile::copy(m_certificateFile, certCopy) || !QFile::copy(m_keyFile, keyCopy))
        return report(
            fail(QStringLiteral("cannot copy the certificate and key into %1").arg(root.path())));
    QFile::setPermissions(keyCopy, QFile::ReadOwner | QFile::WriteOwner);

    // The port is found free and then handed over, so another process can take it in between;
    // prosody then runs without a client port, which its log tells. One more try settles it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The first round uses the preferred port when one is set, and the second always asks the
        // OS. Example: preferred port 40000 is held by another process, so startOnce reports
        // portInUse and the loop retries with freePort().
        const quint16 port = attempt == 0 && m_preferredPort ? m_preferredPort : freePort();
        if (port == 0)
            return report(fail(QStringLiteral("no free port on 127.0.0.1")));
        bool portInUse = false;
        if (startOnce(port, &portInUse))
            return report(true);
        // Any other failure, such as prosody missing, a crash or a timeout, ends at once with
        // startOnce's reason in m_lastError; only a port collision earns the second try.
        if (!portInUse)
            return report(false);
    }
    // Reached only when both rounds hit a taken port; m_lastError then names the second port.
    return report(false);
}

bool ProsodyServer::startOnce(quint16 port, bool* portInUse) {
    *portInUse = false;
    // The config is rewritten on each try because it carries the port.
    if (!writeConfig(port))
        return false;
    const QString pidFile = dirPath(QStringLiteral("prosody.pid"));
    // Removing the old file means the pid check below reads only what this process writes.
    QFile::remove(pidFile);

    m_process = std::make_unique<QProcess>();
    m_process->setWorkingDirectory(m_dir->path());
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // Input comes from the null device, and output is appended to console.log, which logText()
    // adds to failure reports; appending keeps earlier runs' output across restarts.
    m_process->setStandardInputFile(QProcess::nullDevice());
    m_process->setStandardOutputFile(dirPath(QStringLiteral("console.log")), QIODevice::Append);
    dieWithParent(*m_process);
    // The pid check below compares prosody's pid file with the pid QProcess knows, so the server
    // has to run as this very process.
    m_process->start(QStringLiteral("prosody"),
                     {QStringLiteral("--config"), configPath(), QStringLiteral("-F")});
    if (!m_process->waitForStarted(kStartTimeoutMs)) {
        const QString reason = m_process->errorString();
        m_process.reset();
        return fail(QStringLiteral("cannot run prosody: %1").arg(reason));
    }
    // Set before the server is known to work, so pid() and port() name this attempt even if it
    // fails.
    m_pid = m_process->processId();
    m_port = port;

    // Both texts are searched for in prosody.log, the debug log the config names. The first means
    // the client service is up on this port; the second means prosody could not bind it.
    const QByteArray listening =
        QStringLiteral("Activated service 'c2s' on [127.0.0.1]:%1").arg(port).toUtf8();
    const QByteArray collision =
        QStringLiteral("Failed to open server port %1 on").arg(port).toUtf8();
    const QString logFile = dirPath(QStringLiteral("prosody.log"));
    QDeadlineTimer deadline(kStartTimeoutMs);
    while (!deadline.hasExpired()) {
        // Both checks are used: QProcess may not have noticed an exit yet, while /proc may already
        // show no process or a zombie.
        if (m_process->state() == QProcess::NotRunning || !processRunning(m_pid)) {
            stopProcess();
            return fail(QStringLiteral("prosody exited while starting:\n%1").arg(logText()));
        }
        const QByteArray log = readFile(logFile);
        // The collision is checked before readiness, so a taken port is reported as such and
        // start() can try another.
        if (log.contains(collision)) {
            stopProcess();
            *portInUse = true;
            return fail(QStringLiteral("port %1 is in use").arg(port));
        }
        // The pid file and the log line are prosody's own word; the accepted connection makes
        // sure the port is really its own.
        if (readFile(pidFile).trimmed() == QByteArray::number(m_pid) && log.contains(listening) &&
            portAccepts(port)) {
            return true;
        }
        // Paces the polling and returns at once if prosody dies.
        m_process->waitForFinished(20);
    }
    // After the deadline passes without all three signs, the server is stopped, so a failed start
    // leaves nothing running.
    stopProcess();
    return fail(QStringLiteral("prosody did not accept clients on port %1 within %2 ms:\n%3")
                    .arg(port)
                    .arg(kStartTimeoutMs)
                    .arg(logText()));
}

// A plugin folder is added only once, however many modules come from it. Names and options are
// appended in call order, and each option block is ended with a newline so the next one starts on
// its own config line.
void ProsodyServer::addModule(const QString& folder, const QString& name,
                              const QByteArray& options) {
    if (!m_pluginPaths.contains(folder))
        m_pluginPaths.append(folder);
    m_extraModules.append(name);
    m_extraOptions += options;
    if (!options.isEmpty() && !options.endsWith('\n'))
        m_extraOptions += '\n';
}

// Works like addModule without a plugin folder; prosody finds the module on its own plugin path.
void ProsodyServer::enableModule(const QString& name, const QByteArray& options) {
    m_extraModules.append(name);
    m_extraOptions += options;
    if (!options.isEmpty() && !options.endsWith('\n'))
        m_extraOptions += '\n';
}

// All paths are absolute into the temporary folder and quoted with luaString. Every listener
// except client connections gets an empty port list, so prosody opens no other port.
bool ProsodyServer::writeConfig(quint16 port) {
    const auto path = [this](const char* name) {
        return luaString(dirPath(QString::fromUtf8(name)));
    };
    QByteArray config;
    config += "pidfile = " + path("prosody.pid") + "\n";
    config += "data_path = " + path("data") + "\n";
    config += "log = { debug = " + path("prosody.log") + " }\n";
    // prosody is allowed to run as root only when the tests themselves do.
    config += "run_as_root = " + QByteArray(::geteuid() == 0 ? "true" : "false") + "\n";
    config += "interfaces = { \"127.0.0.1\" }\n";
    config += "local_interfaces = { \"127.0.0.1\" }\n";
    config += "c2s_interfaces = { \"127.0.0.1\" }\n";
    config += "c2s_ports = { " + QByteArray::number(port) + " }\n";
    config += "c2s_direct_tls_ports = { }\n";
    config += "legacy_ssl_ports = { }\n";
    config += "s2s_ports = { }\n";
    config += "http_ports = { }\n";
    config += "https_ports = { }\n";
    config += "component_ports = { }\n";
    QByteArray plugins;
    // Example: folders A and B give plugin_paths = { "A", "B" }, and with no folders the line is
    // left out.
    for (const QString& folder : std::as_const(m_pluginPaths))
        plugins += (plugins.isEmpty() ? " " : ", ") + luaString(folder);
    if (!plugins.isEmpty())
        config += "plugin_paths = {" + plugins + " }\n";
    QByteArray modules;
    // Base modules come first, then added ones, and any name given to disableModule is dropped
    // from both lists.
    QStringList names = {
        QStringLiteral("roster"),      QStringLiteral("saslauth"),    QStringLiteral("tls"),
        QStringLiteral("disco"),       QStringLiteral("ping"),        QStringLiteral("presence"),
        QStringLiteral("message"),     QStringLiteral("iq"),          QStringLiteral("posix"),
        QStringLiteral("admin_shell"), QStringLiteral("admin_socket")};
    names += m_extraModules;
    for (const QString& name : std::as_const(names)) {
        if (!m_leftOut.contains(name))
            modules += (modules.isEmpty() ? " " : ", ") + luaString(name);
    }
    config += "modules_enabled = {" + modules + " }\n";
    config += "modules_disabled = { \"s2s\", \"s2s_auth_certs\", \"offline\" }\n";
    config += "authentication = \"internal_hashed\"\n";
    config += "storage = \"internal\"\n";
    config += "c2s_require_encryption = true\n";
    config += "allow_registration = false\n";
    config += "certificates = " + path("certs") + "\n";
    config += "ssl = { certificate = " + path("certs/localhost.crt") +
              ", key = " + path("certs/localhost.key") + " }\n";
    // The extra options go after the global settings and before VirtualHost, so they stay global
    // rather than apply to the host.
    config += m_extraOptions;
    config += "VirtualHost " + luaString(domain()) + "\n";

    // Truncate makes a rewrite on a retry or restart replace the whole earlier config, and a short
    // write also counts as failure.
    QFile file(configPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(config) != config.size())
        return fail(QStringLiteral("cannot write %1: %2").arg(configPath(), file.errorString()));
    return true;
}

void ProsodyServer::stop() {
    stopProcess();
}

bool ProsodyServer::restart() {
    // restart() reuses the folder and port of an earlier start, so both are needed; unlike start()
    // it makes no second try on another port.
    if (!m_dir || m_port == 0)
        return fail(QStringLiteral("the server was never started"));
    stopProcess();
    bool portInUse = false;
    return startOnce(m_port, &portInUse);
}

void ProsodyServer::stopProcess() {
    // The shell is closed first so no prosodyctl shell is left once the server is gone.
    stopShell();
    if (!m_process)
        return;
    // SIGTERM lets prosody shut down; SIGKILL follows after 5 s, and every wait is bounded so
    // stop() cannot hang for long.
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(kStopTimeoutMs)) {
            m_process->kill();
            m_process->waitForFinished(kStopTimeoutMs);
        }
    }
    m_process.reset();
}

bool ProsodyServer::isRunning() const {
    // QProcess state can lag behind, while /proc also tells whether m_pid has exited or is a
    // zombie.
    return m_process && m_process->state() != QProcess::NotRunning && processRunning(m_pid);
}

bool ProsodyServer::registerAccount(const QString& user, const QString& password) {
    // Runs prosodyctl register with user, host and password. A refusal shows as a non-zero exit,
    // which runTool turns into failure with the tool's last output lines.
    if (!m_dir)
        return fail(QStringLiteral("the server was never started"));
    QByteArray output;
    if (!runTool({QStringLiteral("register"), user, domain(), password}, {}, &output))
        return false;
    return true;
}

bool ProsodyServer::seedRoster(const QString& owner, const QString& contact,
                               const QString& subscription, const QString& name) {
    QString user = owner;
    if (const qsizetype at = owner.indexOf(u'@'); at >= 0) {
        if (owner.mid(at + 1) != domain())
            return fail(QStringLiteral("%1 is not an account on %2").arg(owner, domain()));
        user = owner.left(at);
    }
    const QByteArray u = luaString(user);
    const QByteArray h = luaString(domain());
    // Each check raises a Lua error whose text runShell passes on. The roster is loaded, the one
    // entry is replaced or added, and the roster is saved, so earlier entries stay.
    QByteArray lua = "local rm=require\"core.rostermanager\"; ";
    lua += "if not require\"core.usermanager\".user_exists(" + u + "," + h +
           ") then error(\"no such account\") end; ";
    lua += "local c=require\"util.jid\".prep(" + luaString(contact) +
           "); if not c then error(\"invalid contact JID\") end; ";
    lua += "local r=rm.load_roster(" + u + "," + h + "); ";
    // Example: subscription "both" with name "Bob" gives
    // r[c]={subscription="both",name="Bob",groups={}}; an empty name leaves the name key out.
    lua += "r[c]={subscription=" + luaString(subscription) +
           (name.isEmpty() ? QByteArray() : ",name=" + luaString(name)) + ",groups={}}; ";
    lua += "assert(rm.save_roster(" + u + "," + h + ",r))";
    return runShell(lua);
}

bool ProsodyServer::injectMessage(const QString& to, const QString& type, const QString& body,
                                  const QString& from) {
    return injectMessages(to, {Injected{type, body, from}});
}

QByteArray ProsodyServer::messageLua(const QString& type, const QString& body, const QString& from,
                                     const QByteArray& domain) {
    // Each message is its own do ... end block, so its local `from` cannot clash with the next
    // one. An empty sender falls back to `domain`, which the caller passes already quoted.
    QByteArray lua = "do local from=jid.prep(" + (from.isEmpty() ? domain : luaString(from)) +
                     "); if not from then error(\"invalid sender JID\") end; ";
    lua += "prosody.core_post_stanza(host, st.message({from=from,to=to,type=" + luaString(type) +
           "}):tag(\"body\"):text(" + luaString(body) + "):up()) end; ";
    return lua;
}

bool ProsodyServer::injectMessages(const QString& to, const QList<Injected>& messages) {
    const QByteArray h = luaString(domain());
    QByteArray lua = "local st=require\"util.stanza\"; local jid=require\"util.jid\"; ";
    lua += "local host=prosody.hosts[" + h + "]; if not host then error(\"no such host\") end; ";
    lua += "local to=jid.prep(" + luaString(to) +
           "); if not to then error(\"invalid recipient JID\") end; ";
    // Every sender is checked before the first message goes out, so a bad one sends nothing.
    for (const Injected& m : messages) {
        if (!m.from.isEmpty())
            lua += "if not jid.prep(" + luaString(m.from) +
                   ") then error(\"invalid sender JID\") end; ";
    }
    for (const Injected& m : messages)
        lua += messageLua(m.type, m.body, m.from, h);
    // Ends the chunk on a statement, so the "; return ..." that runShell appends follows a
    // statement rather than the trailing "; " of the last block.
    lua += "local _=1";
    return runShell(lua);
}

bool ProsodyServer::injectPresence(const QString& to, const QString& type, const QString& from) {
    // Unlike a message, a presence needs a sender, and that sender is checked; the stanza carries
    // only its type.
    const QByteArray h = luaString(domain());
    QByteArray lua = "local st=require\"util.stanza\"; local jid=require\"util.jid\"; ";
    lua += "local host=prosody.hosts[" + h + "]; if not host then error(\"no such host\") end; ";
    lua += "local to=jid.prep(" + luaString(to) +
           "); if not to then error(\"invalid recipient JID\") end; ";
    lua += "local from=jid.prep(" + luaString(from) +
           "); if not from then error(\"invalid sender JID\") end; ";
    lua += "prosody.core_post_stanza(host, st.presence({from=from,to=to,type=" + luaString(type) +
           "}))";
    return runShell(lua);
}

bool ProsodyServer::isAvailable(const QString& fullJid) {
    // Passes only if the session exists, has sent presence and has a priority that is not
    // negative, with a missing priority counting as 0. Otherwise the error makes runShell fail, so
    // false also covers a shell that failed.
    return runShell("local s=prosody.full_sessions[" + luaString(fullJid) +
                    "]; if not (s and s.presence and (s.priority or 0) >= 0) then "
                    "error(\"not available\") end");
}

QByteArray ProsodyServer::luaString(const QString& text) {
    // Every byte that is not plain printable ASCII goes as a three-digit decimal escape, so the
    // literal is exact for any text (quotes, backslashes, line breaks, UTF-8) and stays on one
    // line, which the admin shell needs.
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    // Enough room for text with no escapes, the two quotes included.
    out.reserve(utf8.size() + 2);
    out += '"';
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f && c != '"' && c != '\\') {
            out += c;
        } else {
            out += '\\';
            // Escapes are always three digits, so a digit that follows cannot be read as part of
            // the escape. Example: a quote (0x22) becomes \034, a newline becomes \010, and é
            // (UTF-8 C3 A9) becomes \195\169.
            out += QByteArray::number(byte).rightJustified(3, '0');
        }
    }
    out += '"';
    return out;
}

bool ProsodyServer::processRunning(qint64 pid) {
    if (pid <= 0)
        return false;
    // An empty read means no /proc entry, so the process is treated as gone.
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.isEmpty())
        return false;
    // "pid (comm) state ...": comm may hold blanks and parentheses, the state follows the last ')'.
    const qsizetype close = stat.lastIndexOf(')');
    // After ')' come a space and then the state letter, so close + 2 must lie inside the text.
    // Example: "123 (prosody) S 1 ..." gives S, which counts as running.
    if (close < 0 || close + 2 >= stat.size())
        return false;
    const char state = stat.at(close + 2);
    return state != 'Z' && state != 'X';
}

// Gives prosody.log first, then the console output under a [console] heading if there is any; it
// is empty before the first start.
QString ProsodyServer::logText() const {
    if (!m_dir)
        return {};
    QString text = QString::fromUtf8(readFile(dirPath(QStringLiteral("prosody.log"))));
    const QByteArray console = readFile(dirPath(QStringLiteral("console.log"))).trimmed();
    if (!console.isEmpty())
        text += QStringLiteral("\n[console]\n") + QString::fromUtf8(console);
    return text;
}

// Empty before the first start, when there is no folder yet.
QString ProsodyServer::configPath() const {
    return m_dir ? dirPath(QStringLiteral("prosody.cfg.lua")) : QString();
}

bool ProsodyServer::runTool(const QStringList& arguments, const QByteArray& input,
                            QByteArray* output) {
    // Each call starts a fresh prosodyctl. Its input is closed after writing, so a tool that reads
    // input sees the end instead of waiting.
    QProcess tool;
    tool.setWorkingDirectory(m_dir->path());
    tool.setProcessChannelMode(QProcess::MergedChannels);
    dieWithParent(tool);
    tool.start(QStringLiteral("prosodyctl"),
               QStringList{QStringLiteral("--config"), configPath()} << arguments);
    if (!tool.waitForStarted(kToolTimeoutMs))
        return fail(QStringLiteral("cannot run prosodyctl: %1").arg(tool.errorString()));
    if (!input.isEmpty())
        tool.write(input);
    tool.closeWriteChannel();
    // A tool that hangs is killed, so the call takes at most about the two timeouts together.
    if (!tool.waitForFinished(kToolTimeoutMs)) {
        tool.kill();
        tool.waitForFinished(kStopTimeoutMs);
        return fail(QStringLiteral("prosodyctl %1 did not finish within %2 ms")
                        .arg(arguments.value(0))
                        .arg(kToolTimeoutMs));
    }
    *output = tool.readAll();
    // A crash and a non-zero exit both count as failure, with the last 15 lines of the tool's
    // output as the reason.
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        return fail(QStringLiteral("prosodyctl %1 failed (exit code %2): %3")
                        .arg(arguments.value(0))
                        .arg(tool.exitCode())
                        .arg(tail(*output)));
    }
    return true;
}

bool ProsodyServer::runShell(const QByteArray& lua) {
    if (!isRunning())
        return fail(QStringLiteral("prosody is not running"));
    // The shell answers errors with exit code 0, so the chunk ends by returning a token that
    // only shows in the reply when every statement before it ran.
    const QByteArray token =
        "tovan-done-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    QByteArray output;
    // The "> " prefix and the single trailing newline hand the whole chunk to the shell as one Lua
    // line.
    if (!runShellLine("> " + lua + "; return \"" + token + "\"\n", &output))
        return false;
    if (output.contains("| Result: " + token))
        return true;
    // Keep the shell's own answer (after its prompt) as the reason.
    const qsizetype prompt = output.indexOf("prosody>");
    return fail(QStringLiteral("the server refused the command: %1")
                    .arg(tail(prompt >= 0 ? output.mid(prompt) : output)));
}

bool ProsodyServer::runShellLine(const QByteArray& line, QByteArray* output) {
    // The shell is started on first use and again whenever it has ended, for example after
    // stopShell() during a stop or restart.
    if (!m_shell || m_shell->state() != QProcess::Running) {
        m_shell = std::make_unique<QProcess>();
        m_shell->setWorkingDirectory(m_dir->path());
        m_shell->setProcessChannelMode(QProcess::MergedChannels);
        dieWithParent(*m_shell);
        m_shell->start(QStringLiteral("prosodyctl"),
                       {QStringLiteral("--config"), configPath(), QStringLiteral("shell")});
        if (!m_shell->waitForStarted(kToolTimeoutMs)) {
            const QString reason = m_shell->errorString();
            m_shell.reset();
            return fail(QStringLiteral("cannot run prosodyctl shell: %1").arg(reason));
        }
    }
    // A second command marks where the answer to the first ends, whatever that answer is.
    const QByteArray marker =
        "tovan-end-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    // Drops anything left unread from earlier commands, so only this command's answer is
    // collected.
    m_shell->readAll();
    m_shell->write(line);
    // The shell answers in order, so everything before the marker's "| Result:" line belongs to
    // `line`.
    m_shell->write("> return \"" + marker + "\"\n");
    QByteArray received;
    QDeadlineTimer deadline(kToolTimeoutMs);
    while (!received.contains("| Result: " + marker)) {
        // The loop also ends if the shell exits. The shell is then stopped, so the next call
        // starts a fresh one instead of reading a half-answered stream.
        if (deadline.hasExpired() || m_shell->state() != QProcess::Running) {
            stopShell();
            return fail(QStringLiteral("prosodyctl shell did not answer within %1 ms: %2")
                            .arg(kToolTimeoutMs)
                            .arg(tail(received)));
        }
        // The 50 ms waits pace the loop, while the deadline check above bounds the whole wait.
        m_shell->waitForReadyRead(50);
        received += m_shell->readAll();
    }
    *output = received.left(received.indexOf("| Result: " + marker));
    return true;
}

void ProsodyServer::stopShell() {
    if (!m_shell)
        return;
    // Closing the shell's input lets it leave on its own; it is killed only if that takes more
    // than 5 s.
    m_shell->closeWriteChannel();
    if (!m_shell->waitForFinished(kStopTimeoutMs)) {
        m_shell->kill();
        m_shell->waitForFinished(kStopTimeoutMs);
    }
    m_shell.reset();
}

// Always returns false, so callers can write return fail(...).
bool ProsodyServer::fail(const QString& message) {
    m_lastError = message;
    return false;
}

// Needs m_dir; the callers shown reach it only once start() has created the folder or after
// checking m_dir.
QString ProsodyServer::dirPath(const QString& name) const {
    return QDir(m_dir->path()).filePath(name);
}
