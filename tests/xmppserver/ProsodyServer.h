#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QProcess;
class QTemporaryDir;

// A throwaway prosody for tests: its config, data, pid file and log live in a private temporary
// folder, it listens for clients on 127.0.0.1 only, on a port the OS found free, and it requires
// TLS with the certificate it is given. The virtual host is "localhost".
//
// The server dies with the thread that started it (and with the test process), so a crashed test
// leaves no prosody behind; start and use it from the test's main thread.
class ProsodyServer {
public:
    ProsodyServer(QString certificateFile, QString keyFile);
    ~ProsodyServer();

    ProsodyServer(const ProsodyServer&) = delete;
    ProsodyServer& operator=(const ProsodyServer&) = delete;

    // Starts prosody and waits until it accepts clients. On failure nothing is left running and
    // `error` (and lastError()) says why.
    bool start(QString* error = nullptr);
    // Ends the server: SIGTERM, a bounded wait, then SIGKILL. Safe to call more than once.
    void stop();
    // Stops the server (if it runs) and starts it again with the same folder, data and port, as a
    // restart of the real server does: accounts and rosters are still there, clients find it where
    // it was. False with lastError() when it never started or cannot listen on its port again.
    bool restart();

    bool isRunning() const;
    // The server's process id while it runs (0 before start); kept after stop() so a test can
    // check that the process is gone.
    qint64 pid() const { return m_pid; }
    quint16 port() const { return m_port; }
    QString domain() const { return QStringLiteral("localhost"); }

    // Tries this port first instead of one the OS picks; another is taken if it is in use.
    void setPreferredPort(quint16 port) { m_preferredPort = port; }
    // Loads a module of our own, mod_NAME.lua in `folder` (e.g. the demo's), with its options as
    // Lua lines of the config. Call before start().
    void addModule(const QString& folder, const QString& name, const QByteArray& options = {});
    // Loads one of prosody's own modules (e.g. "smacks", stream management), with its options as
    // Lua lines of the config. Call before start().
    void enableModule(const QString& name, const QByteArray& options = {});
    // Leaves out one of the modules every server loads (e.g. "ping", as a server without XMPP
    // ping). Call before start().
    void disableModule(const QString& name) { m_leftOut.append(name); }

    // Account and data set-up through prosody's own tools. Each call is bounded in time and
    // returns false with lastError() saying why.
    bool registerAccount(const QString& user, const QString& password);
    bool seedRoster(const QString& owner, const QString& contact,
                    const QString& subscription = QStringLiteral("both"),
                    const QString& name = QString());
    // Hands a message with a body to the server's router as if it came from `from` (the
    // server's own address when empty). `to` is a full or bare JID.
    bool injectMessage(const QString& to, const QString& type, const QString& body,
                       const QString& from = QString());
    // One message to inject: type, body, and the sender (the server's own address when empty).
    struct Injected {
        QString type;
        QString body;
        QString from;
    };
    // Hands all the messages to the router in one step, in the order given.
    bool injectMessages(const QString& to, const QList<Injected>& messages);
    // Hands a presence of this type ("subscribe", ...) from `from` to the router.
    bool injectPresence(const QString& to, const QString& type, const QString& from);
    // Whether the full JID is online and the server has taken its available presence.
    bool isAvailable(const QString& fullJid);

    QString lastError() const { return m_lastError; }
    // The server's log and console output, for failure messages.
    QString logText() const;
    QString configPath() const;

    // A Lua string literal holding `text` byte for byte, on a single line.
    static QByteArray luaString(const QString& text);
    // Whether a process with this id still runs; a zombie counts as stopped.
    static bool processRunning(qint64 pid);

private:
    bool startOnce(quint16 port, bool* portInUse);
    bool writeConfig(quint16 port);
    void stopProcess();
    bool runTool(const QStringList& arguments, const QByteArray& input, QByteArray* output);
    bool runShell(const QByteArray& lua);
    // Runs one line in the shell kept open for this server (started on first use).
    bool runShellLine(const QByteArray& line, QByteArray* output);
    void stopShell();
    static QByteArray messageLua(const QString& type, const QString& body, const QString& from,
                                 const QByteArray& domain);
    bool fail(const QString& message);
    QString dirPath(const QString& name) const;

    QString m_certificateFile;
    QString m_keyFile;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_process;
    // The admin shell, kept open so that injecting costs a line, not a process start.
    std::unique_ptr<QProcess> m_shell;
    qint64 m_pid = 0;
    quint16 m_port = 0;
    quint16 m_preferredPort = 0;
    QStringList m_pluginPaths;
    QStringList m_extraModules;
    QStringList m_leftOut;
    QByteArray m_extraOptions;
    QString m_lastError;
};
