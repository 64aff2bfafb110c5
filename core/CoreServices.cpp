/*
 * Creates the core singletons in the fixed order that start-up relies on.
 */
#include "core/CoreServices.h"

#include "core/GlobalValUtil.h"
#include "core/MiscUtil.h"
#include "core/ParaUtil.h"

void CoreServices::create(const CoreOptions& options) {
    GlobalValUtil::createInstance();
    ParaUtil::createInstance();
    MiscUtil::createInstance(options);
}
