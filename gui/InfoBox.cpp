#include "gui/InfoBox.h"

#include "platform/MessageBoxService.h"

namespace InfoBox {

void info(const QString& text) {
    MessageBoxService::show(text, QStringLiteral("提示"),
                            MessageBoxService::Ok | MessageBoxService::Information);
}

bool confirm(const QString& text) {
    return MessageBoxService::show(text, QStringLiteral("提示"),
                                   MessageBoxService::YesNo | MessageBoxService::Information) ==
           MessageBoxService::IdYes;
}

}  // namespace InfoBox
