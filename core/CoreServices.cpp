#include "CoreServices.h"

#include "GlobalValUtil.h"
#include "MiscUtil.h"
#include "ParaUtil.h"

void CoreServices::create(const CoreOptions& options) {
    GlobalValUtil::createInstance();
    ParaUtil::createInstance();
    MiscUtil::createInstance(options);
}
