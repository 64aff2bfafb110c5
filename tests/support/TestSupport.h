#pragma once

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

}  // namespace TestSupport
