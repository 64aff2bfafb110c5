/*
 * Lets a test capture log output. The handler and the line store are statics behind one mutex, so
 * lines logged from any thread land in one shared list. The constructor empties that list before
 * installing the handler, and the destructor reinstalls the handler saved at construction. lines()
 * returns a copy taken under the lock.
 */
#pragma once

// Records what goes through Qt's message handler while it exists, for tests that check a
// diagnostic line; the previous handler is restored afterwards.
#include <QMessageLogContext>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>

class LogCapture {
public:
    struct Line {
        QtMsgType type;
        QString category;
        QString text;
    };

    LogCapture() {
        clear();
        // s_previous is a single static shared by every instance, holding whatever handler was
        // installed when the last capture began.
        s_previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture() { qInstallMessageHandler(s_previous); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QList<Line> lines() const {
        // The handler may run on any thread that logs, so reads take the same lock as writes.
        std::lock_guard lock(mutex());
        return store();
    }

    // The lines of one category.
    QList<Line> lines(const QString& category) const {
        QList<Line> result;
        // The filter works on the copy returned by lines(), so it holds no lock while comparing.
        for (const Line& line : lines()) {
            if (line.category == category)
                result.append(line);
        }
        return result;
    }

    void clear() {
        std::lock_guard lock(mutex());
        store().clear();
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        std::lock_guard lock(mutex());
        // The message is only stored, not passed on to the previous handler, so captured lines do
        // not reach normal output.
        store().append(Line{type, QString::fromLatin1(context.category), text});
    }

    static std::mutex& mutex() {
        // A function-local static is built on first use, and C++ makes that construction
        // thread-safe, so the handler can run before any instance exists.
        static std::mutex m;
        return m;
    }
    static QList<Line>& store() {
        static QList<Line> lines;
        return lines;
    }

    static inline QtMessageHandler s_previous = nullptr;
};
