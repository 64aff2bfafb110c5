/*
 * Checks link strings and hands accepted ones to a single process-wide opener callback, and starts
 * programs by their file path. openUrl runs checkedUrl first, then copies the installed opener
 * under the mutex and calls the copy outside it, while setOpener may replace it from another
 * thread. Every refusal writes a debug line and returns false.
 */
#include "platform/UrlOpener.h"

#include "platform/DebugOutput.h"

#include <QFileInfo>
#include <QProcess>

#include <mutex>

namespace {

std::mutex g_openerMutex;
UrlOpener::Opener g_opener;

}  // namespace

QUrl UrlOpener::checkedUrl(const QString& url) {
    // Surrounding whitespace is dropped before the strict parse. An address with a scheme other
    // than http or https, or with no host, yields the empty QUrl that openUrl treats as a refusal.
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    if (!parsed.isValid())
        return {};
    const QString scheme = parsed.scheme();  // QUrl keeps schemes in lower case
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return {};
    if (parsed.host().isEmpty())
        return {};
    return parsed;
}

bool UrlOpener::openUrl(const QString& url) {
    const QUrl checked = checkedUrl(url);
    if (checked.isEmpty()) {
        DebugOutput::write(QStringLiteral("refused to open a link that is not http(s): ") + url);
        return false;
    }
    Opener opener;
    {
        std::lock_guard lock(g_openerMutex);
        // The copy lets the opener run without the lock held, so an opener that calls setOpener
        // cannot deadlock on the non-recursive mutex.
        opener = g_opener;
    }
    if (!opener) {
        DebugOutput::write(QStringLiteral("no link opener installed: ") + checked.toString());
        return false;
    }
    return opener(checked);
}

bool UrlOpener::startProgram(const QString& program, const QStringList& args) {
    const QFileInfo info(program);
    if (program.isEmpty() || !info.isFile() || !info.isExecutable()) {
        DebugOutput::write(QStringLiteral("refused to start a program that is not an executable "
                                          "file: ") +
                           program);
        return false;
    }
    // The absolute path means no PATH lookup takes place.
    if (!QProcess::startDetached(info.absoluteFilePath(), args)) {
        DebugOutput::write(QStringLiteral("could not start: ") + program);
        return false;
    }
    return true;
}

void UrlOpener::setOpener(Opener opener) {
    std::lock_guard lock(g_openerMutex);
    g_opener = std::move(opener);
}
