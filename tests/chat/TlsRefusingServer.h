#pragma once

#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

// A chat server on 127.0.0.1 that fails the client's login as told: it speaks the stream header,
// offers STARTTLS, says <proceed/>, and then does one of the endings below with the client's TLS,
// or falls silent at one step of the login and holds the connection until the client ends it.
// Each connection it accepts takes the next ending given with push(); without one it ends as
// Complete. It runs on a thread of its own, one connection at a time; it stops (and closes what
// is open) when destroyed.
class TlsRefusingServer {
public:
    enum class Ending {
        AlertAfterHello,        // the ClientHello answered with a fatal alert record
        CutInHello,             // the ClientHello answered with half a record, then the close
        AlertAfterCertificate,  // TLS 1.2: its first flight (certificate and all), then an alert
        CutAfterCertificate,    // TLS 1.2: its first flight cut in the middle of a record
        AlertMidStream,         // encrypted stream under way: a fatal alert record in the clear
        BadRecordMidStream,     // encrypted stream under way: a record that fails its check
        CutMidStream,           // encrypted stream under way: half a record, then the close
        Complete,               // the handshake done and the client's encrypted header read
        // Silent from some step on, the connection held open until the client ends it:
        SilentBeforeHeader,   // the client's stream header read, not a word back
        SilentAfterProceed,   // <proceed/> said and the ClientHello read, nothing more
        SlowHandshake,        // the handshake's first flight sent one byte at a time
        SilentAfterAuth,      // encrypted, the login offered and the client's <auth> read
        SilentAfterBind,      // logged in, the binding offered and the client's request read
        SilentAfterSmEnable,  // bound, stream management offered and the client's <enable/> read
        SilentAfterResume,    // logged in again, the client's <resume/> read
        // The whole login (a resumable managed stream, an empty roster), then the connection
        // held, silent, until the client ends it.
        LoggedIn,
        // The whole login as LoggedIn, then the connection closed at once, without a word on the
        // stream (the server went away: the stream is one to resume).
        LoggedInThenCut,
        // Logged in again, the client's <resume/> answered with <failed/> (a restarted server
        // no longer holds the stream), then held until the client ends it.
        ResumeRefused,
    };

    // How far apart the bytes of a SlowHandshake go.
    static constexpr int SlowByteMs = 200;

    // `certFile`/`keyFile`: the server's certificate and key (PEM).
    TlsRefusingServer(const QString& certFile, const QString& keyFile);
    ~TlsRefusingServer();
    TlsRefusingServer(const TlsRefusingServer&) = delete;
    TlsRefusingServer& operator=(const TlsRefusingServer&) = delete;

    int port() const { return mPort; }
    void push(Ending ending);
    // Each step of the login is answered only after this long (the server's first answer to
    // each request of the client's that begins a step: its stream header, <starttls/>, the header
    // inside the encryption, <auth/>, the binding, <enable/>, the roster). Zero by default.
    void answerEachStepAfter(std::chrono::milliseconds delay);
    // Connections accepted so far, and how many of them came as far as their ending.
    int accepted() const;
    int reachedEnding() const;
    // Endings after which the client closed the connection by itself (not counted for the cut
    // endings, where the server closes; for the silent ones, the client's close is the end).
    int closedByClient() const;
    // Complete endings that read the client's stream header inside the encryption.
    int securedStreams() const;
    // What went wrong on the server's side (a client that never got as far), for the test's
    // message.
    std::string problems() const;

private:
    void serve();
    void handle(int fd, Ending ending);
    void note(const std::string& problem);

    int mListener = -1;
    int mPort = 0;
    std::string mCert;
    std::string mKey;
    mutable std::mutex mLock;
    std::deque<Ending> mEndings;
    int mStepDelayMs = 0;
    int mAccepted = 0;
    int mReached = 0;
    int mSecured = 0;
    int mClosedByClient = 0;
    std::string mProblems;
    int mStopPipe[2] = {-1, -1};
    std::thread mThread;
};
