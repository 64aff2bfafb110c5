#include "tests/gui/BoardScreenshots.h"

#include "gui/widgets/ChineseFonts.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

QString BoardScreenshots::save(QWidget& widget, const QString& name) {
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    if (!QDir().mkpath(dir))
        return QString();
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    return widget.grab().save(path) ? path : QString();
}

namespace {

// The program maps the Chinese font names at start; the board's tests draw with the same fonts.
class ChineseFontsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ChineseFonts::install(); }
};

[[maybe_unused]] const auto* const kFonts =
    ::testing::AddGlobalTestEnvironment(new ChineseFontsEnvironment);

}  // namespace
