// The note beside the publish dialog's text caption: in a dialog held to a width its screen
// allows, the note shows its whole text or its start and "…", never a cut character.
#include "tests/gui/publish/PublishGuiSupport.h"

#include "gui/publish/PublishCheck.h"
#include "gui/publish/TfrmUpload.h"
#include "gui/widgets/ElidingLabel.h"
#include "tests/gui/MemberPath.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLayout>

namespace {

class PublishNoteTest : public PublishGuiTest {};

TEST_F(PublishNoteTest, TheNoteShowsWholeOrEndsInAnEllipsis) {
    MemberPath::setUpApplication();
    logIn(0, 0x1FF);
    TfrmUpload dialog(*adapter);
    // Larger letters, as with a screen set to 120 dots per inch.
    QFont font = dialog.font();
    font.setPointSizeF(font.pointSizeF() * 1.25);
    dialog.setFont(font);
    ASSERT_TRUE(MemberPath::showAndActivate(&dialog));
    // The width its screen leaves it: no more than it takes without a note.
    dialog.setMaximumWidth(dialog.width());
    const int width = dialog.width();
    QLabel* note = dialog.lblOutcome;
    const QString texts[] = {PublishCheck::note(PublishCheck::Outcome::NotPublished),
                             PublishCheck::note(PublishCheck::Outcome::Unconfirmed),
                             PublishCheck::postingNote()};
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        ASSERT_FALSE(text.isEmpty());
        note->setText(text);
        note->show();
        QCoreApplication::processEvents();
        dialog.layout()->activate();
        auto* eliding = qobject_cast<ElidingLabel*>(note);
        const QString shown = eliding ? eliding->shownText() : note->text();
        EXPECT_TRUE(shown == text || shown.endsWith(QStringLiteral("…"))) << shown.toStdString();
        EXPECT_LE(note->fontMetrics().horizontalAdvance(shown), note->contentsRect().width())
            << "shown " << shown.toStdString() << " in " << note->width() << " pixels";
        EXPECT_LE(note->geometry().right(), dialog.contentsRect().right());
        EXPECT_EQ(dialog.width(), width);
        if (shown != text) {
            EXPECT_TRUE(eliding && eliding->isElided());
        }
    }
    screenshot(&dialog, QStringLiteral("publish-note"));
}

}  // namespace
