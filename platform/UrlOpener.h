#pragma once

#include <QStringList>
#include <QUrl>

#include <functional>

// Opens web links in the member's browser and starts programs, without ever going through a
// shell: a link must be http or https with a host, and a program is started by its path with an
// argument list.
class UrlOpener {
public:
    using Opener = std::function<bool(const QUrl&)>;

    // Opens `url` when it parses strictly as an http or https address with a host; anything else
    // is refused (false, with a debug line). Returns what the opener returned.
    static bool openUrl(const QString& url);

    // The address openUrl() would open, or an empty QUrl when it would refuse `url`.
    static QUrl checkedUrl(const QString& url);

    // Starts `program` detached with `args` passed as they are. Refuses (false) a program that is
    // not an existing executable file; a bare name is not looked up in PATH.
    static bool startProgram(const QString& program, const QStringList& args);

    // Replaces what opens an accepted address. The windows layer installs the desktop's browser
    // opener; until then (and after an empty function) nothing is opened and openUrl() is false.
    static void setOpener(Opener opener);
};
