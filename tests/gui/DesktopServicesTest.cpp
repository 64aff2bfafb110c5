#include "gui/DesktopServices.h"
#include "platform/HintSound.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QMessageBox>
#include <QSoundEffect>

#include <gtest/gtest.h>

#include <memory>

TEST(DesktopServicesTest, BoxesShowPlainTextWithTheButtonsAndIconOfTheirFlags) {
    const struct {
        int flags;
        QMessageBox::StandardButtons buttons;
        QMessageBox::Icon icon;
    } cases[] = {
        {MessageBoxService::Ok, QMessageBox::Ok, QMessageBox::NoIcon},
        {MessageBoxService::OkCancel | MessageBoxService::Question,
         QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Question},
        {MessageBoxService::YesNo | MessageBoxService::Warning, QMessageBox::Yes | QMessageBox::No,
         QMessageBox::Warning},
        {MessageBoxService::Ok | MessageBoxService::Error, QMessageBox::Ok, QMessageBox::Critical},
        {MessageBoxService::Ok | MessageBoxService::Information, QMessageBox::Ok,
         QMessageBox::Information},
    };
    for (const auto& c : cases) {
        // A service text that looks like markup must stay text.
        const MessageBoxRequest request{QStringLiteral("<b>运价</b> <a href=\"x\">更新</a>"),
                                        QStringLiteral("提示"), c.flags};
        std::unique_ptr<QMessageBox> box(makeMessageBox(request));
        EXPECT_EQ(box->windowTitle(), QStringLiteral("提示"));
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->text(), request.text);
        EXPECT_EQ(box->standardButtons(), c.buttons) << c.flags;
        EXPECT_EQ(box->icon(), c.icon) << c.flags;
    }
}

TEST(DesktopServicesTest, TheChimePlaysTheEmbeddedSoundFromOneEffectOnTheUiThread) {
    installDesktopServices();
    MessageBoxService::setSink({});  // no real boxes in a test
    HintSound::instance().play();
    HintSound::instance().play();
    const auto effects = qApp->findChildren<QSoundEffect*>();
    ASSERT_EQ(effects.size(), 1);
    EXPECT_EQ(effects[0]->source(), HintSound::source());
    EXPECT_EQ(effects[0]->thread(), qApp->thread());
    // The sample loads on a thread of the sound library: let it finish before the test ends.
    EXPECT_TRUE(TestSupport::waitFor([&] {
        const QSoundEffect::Status status = effects[0]->status();
        return status == QSoundEffect::Ready || status == QSoundEffect::Error;
    }));
    HintSound::setPlayer({});
}
