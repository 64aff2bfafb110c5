/*
 * Tests the terms page TfrmRegAgreement: refusing, accepting into the registration form, opening
 * the disclaimer, and the layout of both texts. RecordingTerms overrides the two steps that would
 * run modal dialogs. It counts them and checks the disclaimer in place, so each test runs without
 * blocking.
 */
#include "gui/account/RegistrationTexts.h"
#include "gui/account/TFrmRegApply.h"
#include "gui/account/TfrmRegAgreement.h"
#include "gui/account/TfrmRegPost.h"
#include "tests/gui/account/AccountGuiSupport.h"

#include <QTextEdit>

namespace {

using namespace AccountGuiSupport;

// The terms page with its two modal steps recorded instead of run.
class RecordingTerms : public TfrmRegAgreement {
public:
    using TfrmRegAgreement::TfrmRegAgreement;
    int formsShown = 0;
    int disclaimersShown = 0;
    // Whether the page was already hidden when the form step ran.
    bool hiddenDuringForm = false;
    std::function<void(TfrmRegPost&)> onForm;

protected:
    void runRegistrationForm(TfrmRegPost& form) override {
        ++formsShown;
        // Recorded at the moment the form would run, to show that the page hides itself first.
        hiddenDuringForm = isHidden();
        if (onForm)
            onForm(form);
    }
    // Checks the disclaimer's read-only text and title, then closes it instead of running it.
    void runDisclaimer(TFrmRegApply& disclaimer) override {
        ++disclaimersShown;
        saveScreenshot(&disclaimer, QStringLiteral("account-disclaimer"));
        auto* memo = disclaimer.findChild<QTextEdit*>(QStringLiteral("Memo2"));
        ASSERT_NE(memo, nullptr);
        EXPECT_TRUE(memo->isReadOnly());
        EXPECT_EQ(memo->toPlainText(), RegistrationTexts::disclaimerText());
        EXPECT_EQ(disclaimer.windowTitle(), QStringLiteral("免责申明"));
        disclaimer.close();
    }
};

class RegistrationTermsTest : public AccountGuiTest {};

TEST_F(RegistrationTermsTest, RefusingClosesThePageWithoutTheForm) {
    RecordingTerms terms(*adapter);
    terms.show();
    // Button2 refuses: the page rejects and closes, and the form step never runs.
    click(&terms, "Button2");
    EXPECT_EQ(terms.result(), QDialog::Rejected);
    EXPECT_FALSE(terms.isVisible());
    EXPECT_EQ(terms.formsShown, 0);
    EXPECT_FALSE(util->registeredNow);
}

TEST_F(RegistrationTermsTest, AcceptingShowsTheFormAndThePageClosesWithIt) {
    RecordingTerms terms(*adapter);
    terms.show();
    // Button1 accepts: the form step runs once with the page hidden. onForm is unset, so the form
    // ends without registering, yet the page is accepted and closes.
    click(&terms, "Button1");
    EXPECT_EQ(terms.formsShown, 1);
    EXPECT_TRUE(terms.hiddenDuringForm);
    EXPECT_EQ(terms.result(), QDialog::Accepted);
    EXPECT_FALSE(terms.isVisible());
    // The form was closed without registering.
    EXPECT_FALSE(util->registeredNow);
}

TEST_F(RegistrationTermsTest, TheDisclaimerOpensEachTimeTheLinkIsClicked) {
    RecordingTerms terms(*adapter);
    terms.show();
    click(&terms, "Edit1");
    click(&terms, "Edit1");
    // Both clicks open the disclaimer, while the page stays open and no form runs.
    EXPECT_EQ(terms.disclaimersShown, 2);
    EXPECT_TRUE(terms.isVisible());
    EXPECT_EQ(terms.formsShown, 0);
}

TEST_F(RegistrationTermsTest, TheTextsAreShownReadOnlyWithTheirStructure) {
    RecordingTerms terms(*adapter);
    auto* memo = child<QTextEdit>(&terms, "Memo1");
    ASSERT_NE(memo, nullptr);
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_EQ(terms.windowTitle(), QStringLiteral("服务条款"));

    const QStringList lines = memo->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 28);
    EXPECT_EQ(lines[1],
              QString(32, QLatin1Char(' ')) + QStringLiteral("会员注册第一步：会员服务条款"));
    int clauses = 0;
    for (int i = 2; i < lines.size(); ++i) {
        if (lines[i].trimmed().isEmpty())
            continue;
        EXPECT_TRUE(lines[i].startsWith(QStringLiteral("     "))) << i;
        if (lines[i - 1].isEmpty()) {
            EXPECT_TRUE(lines[i - 2].isEmpty()) << i;
            ++clauses;
        }
    }
    EXPECT_EQ(clauses, 7);

    const QStringList disclaimer = RegistrationTexts::disclaimerText().split(QLatin1Char('\n'));
    ASSERT_EQ(disclaimer.size(), 33);
    EXPECT_EQ(disclaimer[0], QStringLiteral("   "));
    EXPECT_EQ(disclaimer[1], QString(61, QLatin1Char(' ')) +
                                 QStringLiteral("T o v a n 物 流 信 息 网  免 责 声 明"));
    // Each number from 1、 to 7、 must appear on exactly one of the 33 disclaimer lines.
    for (int n = 1; n <= 7; ++n) {
        const QString number = QString::number(n) + QStringLiteral("、");
        EXPECT_EQ(disclaimer.filter(number).size(), 1) << n;
    }
    saveScreenshot(&terms, QStringLiteral("account-terms"));
}

}  // namespace
