#include "gui/DisplayLoss.h"

#include <utility>

namespace {

std::function<void()> g_handler;

}  // namespace

void DisplayLoss::setHandler(std::function<void()> handler) {
    g_handler = std::move(handler);
}

void DisplayLoss::onQtWarning(const QString& text) {
    // Taken out first: whatever the handler does cannot run it a second time.
    if (g_handler && isLossWarning(text))
        std::exchange(g_handler, nullptr)();
}

bool DisplayLoss::isLossWarning(const QString& text) {
    return text.startsWith(QLatin1String("The X11 connection broke"));
}
