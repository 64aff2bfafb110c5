#pragma once

#include "core/CoreOptions.h"

// Start-up of the core singletons. Static initialisation does not order objects across source
// files, so start-up calls this once, first thing in main(), and the singletons come into being
// in the order the rest of the program relies on: GlobalValUtil (the log writer reads the
// member's role from it), ParaUtil, then MiscUtil. None of them is ever destroyed.
class CoreServices {
public:
    // Creates the three singletons; later calls change nothing.
    static void create(const CoreOptions& options = {});
};
