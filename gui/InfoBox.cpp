/*
 * Wraps the message-box service in four calls that all use the caption "提示": plain information or
 * a Yes/No question, each also in an unasked form that adds the Unasked flag to the same buttons
 * and icon.
 */
#include "gui/InfoBox.h"

#include "platform/MessageBoxService.h"

namespace InfoBox {

namespace {

constexpr int kInfo = MessageBoxService::Ok | MessageBoxService::Information;
constexpr int kQuestion = MessageBoxService::YesNo | MessageBoxService::Information;

int show(const QString& text, int flags) {
    return MessageBoxService::show(text, QStringLiteral("提示"), flags);
}

}  // namespace

void info(const QString& text) {
    show(text, kInfo);
}

bool confirm(const QString& text) {
    // Any result other than IdYes gives false.
    return show(text, kQuestion) == MessageBoxService::IdYes;
}

void infoUnasked(const QString& text) {
    show(text, kInfo | MessageBoxService::Unasked);
}

bool confirmUnasked(const QString& text) {
    return show(text, kQuestion | MessageBoxService::Unasked) == MessageBoxService::IdYes;
}

}  // namespace InfoBox
