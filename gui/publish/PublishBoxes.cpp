#include "gui/publish/PublishBoxes.h"

#include "core/TextRoutines.h"
#include "gui/InfoBox.h"
#include "gui/publish/PublishSession.h"
#include "gui/publish/PublishTexts.h"
#include "gui/publish/TfrmUpload.h"
#include "gui/publish/TfrmUploadPrompt.h"

#include <QApplication>
#include <QPointer>

namespace {

// The session's publish dialog on the screen, or null.
QWidget* openDialogOf(const PublishSession& session) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<TfrmUpload*>(window);
            dialog && dialog->isVisible() && &dialog->session() == &session)
            return dialog;
    }
    return nullptr;
}

}  // namespace

void PublishBoxes::raiseFor(PublishSession& session) {
    if (!session.findChild<PublishBoxes*>(QString(), Qt::FindDirectChildrenOnly))
        new PublishBoxes(session);
}

PublishBoxes::PublishBoxes(PublishSession& session) : QObject(&session) {
    // Queued: the box comes after the handler of the result that asked for it has returned. Each
    // comes when the service answers or a check ends, maybe while the member types elsewhere: none
    // takes the keys he goes on typing.
    constexpr auto later = Qt::QueuedConnection;
    // The pause before the next publication counts from the moment the member has closed the box
    // of the published text. The session may go while the box waits (the program is closing).
    connect(
        &session, &PublishSession::publishedContent, this,
        [session = QPointer<PublishSession>(&session)](const QString& content) {
            TfrmUploadPrompt::announce(content, openDialogOf(*session));
            if (session)
                session->successSeen();
        },
        later);
    connect(
        &session, &PublishSession::told, this,
        [](const QString& text) { InfoBox::infoUnasked(text); }, later);
    // The session may go while a box waits for the member (the program is closing).
    const QPointer<CopyWatch> watch = &session.watch();
    connect(
        watch, &CopyWatch::lateCopy, this,
        [](const QString& text) {
            InfoBox::infoUnasked(PublishTexts::lateCopyText(TextRoutines::NormalizeText(text)));
        },
        later);
    connect(
        watch, &CopyWatch::doubles, this,
        [watch](const QString& text, const QList<qint32>& extra, int type) {
            const QString question = PublishTexts::duplicateQuestion(
                TextRoutines::NormalizeText(text), int(extra.size()) + 1);
            if (InfoBox::confirmUnasked(question) && watch)
                watch->removeCopies(extra, type);
        },
        later);
    const QPointer<RepeatSchedule> schedule = &session.schedule();
    connect(
        schedule, &RepeatSchedule::unknown, this,
        [] { InfoBox::infoUnasked(PublishTexts::repeatNote(RepeatSchedule::State::Unknown)); },
        later);
    connect(
        schedule, &RepeatSchedule::notStored, this,
        [schedule](const RepeatSchedule::Order& order) {
            if (InfoBox::confirmUnasked(PublishTexts::repeatAgainQuestion(order)) && schedule)
                schedule->orderAgain();
        },
        later);
}
