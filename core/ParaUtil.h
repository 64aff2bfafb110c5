#pragma once

#include <QString>
#include <QStringView>
#include <atomic>

// Holder of the message feed's form-body builders (added by the feed) and of the parameter
// encoder. Created once at start-up and never destroyed; tests may make their own instances.
class ParaUtil {
public:
    ParaUtil() = default;
    ParaUtil(const ParaUtil&) = delete;
    ParaUtil& operator=(const ParaUtil&) = delete;

    // The process-wide instance; nullptr until createInstance() has run.
    static ParaUtil* instance();
    // Creates the process-wide instance on the first call; later calls return the same one.
    static ParaUtil* createInstance();

    // The parameter encoder: see FormEncoding.
    static QString ParamsEncode(QStringView text);

private:
    static std::atomic<ParaUtil*> sInstance;
};
