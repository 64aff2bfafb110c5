#pragma once

#include <QByteArray>

// The world of the feed's unit tests, set up once per test process on first use (call it from
// the test's main thread): the core singletons with their data folder inside the test's private
// folder, DEBUG and TRACE lines written to the log so tests can read what was logged, and a
// message-box sink that counts boxes instead of showing them. No server runs: the feed's
// requests go to a ScriptedFeedTransport.
class FeedTestEnvironment {
public:
    static FeedTestEnvironment& get();

    // The log: logMark() is where the log file ends now; countLogLines(mark, ...) how many lines
    // written after it have this level name ("ERROR", "WARN", ...) and tag and hold `text` (any
    // text when empty).
    qint64 logMark() const;
    QByteArray logSince(qint64 mark) const;
    int countLogLines(qint64 mark, const QByteArray& level, const QByteArray& tag,
                      const QByteArray& text = QByteArray()) const;

    // Boxes asked for so far; clearBoxes forgets them.
    int boxCount() const;
    void clearBoxes();

private:
    FeedTestEnvironment();
};
