#pragma once

#include <QString>

// The logged-in member's publish draft, kept in one place: the draft store beside "LocalData"
// (DraftStore), by member name, in memory for the run and on disk for the next. The text stays
// there from the moment it is typed until its publication is confirmed, so neither a close nor
// the program's end loses a text whose publish was in doubt. Without widgets; UI thread.
namespace PublishDraft {

// Whose draft it is: the logged-in member's name; empty before a login (nothing is kept then).
QString member();
// The member's draft; empty when none.
QString text();
// Keeps `text` as the member's draft (an empty text drops it).
void keep(const QString& text);
// The text `sent` (as it went out) is published from a memo that held `memo` at "发布": the
// published text leaves the draft (publishedPart), what the member typed since stays.
void published(const QString& sent, const QString& memo);
// How much of the front of `text` (the memo or the draft now) is the published text: all of it
// when it goes out as `sent`; the memo of "发布" when he typed on after it; none when he wrote
// another text over it meanwhile.
qsizetype publishedPart(const QString& text, const QString& memo, const QString& sent);
// Whether a memo text goes out as `sent`.
bool sameText(const QString& memoText, const QString& sent);

}  // namespace PublishDraft
