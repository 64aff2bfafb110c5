/*
 * Keeps the registered main window in a file-level pointer: registering replaces it, and only the
 * registered window's destructor clears it.
 */
#include "gui/MainWindowLink.h"

namespace {

MainWindowLink* s_current = nullptr;

}  // namespace

MainWindowLink* MainWindowLink::current() {
    return s_current;
}

WebNormalAdapter* MainWindowLink::currentAdapter() {
    return s_current ? s_current->normalAdapter() : nullptr;
}

MainWindowLink::~MainWindowLink() {
    if (s_current == this)
        s_current = nullptr;
}

void MainWindowLink::registerLink() {
    s_current = this;
}
