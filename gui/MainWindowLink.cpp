#include "gui/MainWindowLink.h"

namespace {

MainWindowLink* s_current = nullptr;

}  // namespace

MainWindowLink* MainWindowLink::current() {
    return s_current;
}

MainWindowLink::~MainWindowLink() {
    if (s_current == this)
        s_current = nullptr;
}

void MainWindowLink::registerLink() {
    s_current = this;
}
