#include "ParaUtil.h"

#include "FormEncoding.h"

std::atomic<ParaUtil*> ParaUtil::sInstance{nullptr};

ParaUtil* ParaUtil::instance() {
    return sInstance.load(std::memory_order_acquire);
}

ParaUtil* ParaUtil::createInstance() {
    if (ParaUtil* existing = instance())
        return existing;
    auto* created = new ParaUtil;
    ParaUtil* expected = nullptr;
    if (!sInstance.compare_exchange_strong(expected, created, std::memory_order_acq_rel)) {
        delete created;
        return expected;
    }
    return created;
}

QString ParaUtil::ParamsEncode(QStringView text) {
    return FormEncoding::encode(text);
}
