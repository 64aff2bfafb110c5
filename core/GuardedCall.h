#pragma once

#include <QString>

#include <exception>
#include <utility>

// Runs `work` and keeps any exception it throws from going further: the exception's text
// ("unknown exception" for anything that is not a std::exception) goes to `onFailure`. Returns
// whether `work` finished normally. The one place where worker code catches everything, so a
// throwing request or callback never takes its thread with it.
template <typename Work, typename OnFailure>
bool guardedCall(Work&& work, OnFailure&& onFailure) {
    try {
        std::forward<Work>(work)();
        return true;
    } catch (const std::exception& e) {
        onFailure(QString::fromUtf8(e.what()));
    } catch (...) {
        onFailure(QStringLiteral("unknown exception"));
    }
    return false;
}
