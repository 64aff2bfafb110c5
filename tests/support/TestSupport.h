#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>

namespace TestSupport {

// Runs the calling thread's event loop until `condition` holds or `timeout` passes.
// Returns whether the condition held.
bool waitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds timeout = std::chrono::seconds(10));

// The folder with the certificates made for this test run (ca.crt, server.crt, ...).
QString certsDir();
QString certPath(const QString& fileName);

// A private temporary folder for this test process; removed at exit.
QString tempRoot();

// Reading a log file that the program appends to: fileEnd() marks where it ends now, readFrom()
// returns what was appended after a mark, and countLogLines() counts the lines of `text` at
// `level` with `tag` that contain `needle` (any line of that level and tag when it is empty).
qint64 fileEnd(const QString& path);
QByteArray readFrom(const QString& path, qint64 mark);
int countLogLines(const QByteArray& text, const QByteArray& level, const QByteArray& tag,
                  const QByteArray& needle);

}  // namespace TestSupport
