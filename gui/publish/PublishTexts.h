#pragma once

#include "gui/publish/RepeatSchedule.h"

#include <QString>

// What the publishing windows say about a publication after its "发布": the notes beside the
// text and the boxes' texts. Plain functions without a screen.
namespace PublishTexts {

// The note a dialog shows for a repeat schedule (empty: none).
QString repeatNote(RepeatSchedule::State state);
// The question when a text is among the newest messages more than once.
QString duplicateQuestion(const QString& text, int copies);
// What the member is told when a text found "not published" shows up later after all.
QString lateCopyText(const QString& text);
// The question when a schedule is not among the repeat posts.
QString repeatAgainQuestion(const RepeatSchedule::Order& order);
// What a reopened dialog says while an earlier publish is still being checked.
QString stillCheckingNote();
// A schedule the service cannot take, refused before it goes.
QString repeatParametersWrong();

}  // namespace PublishTexts
