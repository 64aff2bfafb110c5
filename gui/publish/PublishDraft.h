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
// The text `sent` (as it went out) is published: the draft goes when it is that text, and stays
// when the member has typed another since.
void published(const QString& sent);
// Whether a memo text goes out as `sent`.
bool sameText(const QString& memoText, const QString& sent);

}  // namespace PublishDraft
