#pragma once

#include "core/TextRoutines.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// What the publish dialog decides without a screen: the length limit and repeat units of a
// role, the repeat lists the publishing rights allow, the text that is sent, the interval rule
// between two publications, the typed repeat schedule and the history entries' texts.
namespace PublishRules {

// One entry of the interval or count list: its text and the number it stands for.
struct RepeatItem {
    QString text;
    int value = 0;  // seconds (interval list; 0 for "不自动重复") or repetitions (count list)
};

// Content limit in characters (UTF-16 units, as the memo counts) for a role: 3 → 255,
// 6 → 150, any other → 108.
int contentLimit(int role);
// Roles 3 and 6 may type their own repeat schedule.
bool allowsCustomRepeat(int role);
// The units offered for a typed interval, each with its seconds: role 3 秒/分/时, role 6
// 分钟/小时, none for other roles.
QList<RepeatItem> customUnits(int role);
// At most this many characters in each custom field; 0 for no limit (role 3).
int customFieldLength(int role);

// The interval list for the member's flags (entry 0 is "不自动重复").
QList<RepeatItem> intervalItems(const TextRoutines::PermissionFlags& flags);
// The full interval list, as the form is designed.
QList<RepeatItem> designedIntervalItems();
// The count list for the member's flags.
QList<RepeatItem> countItems(const TextRoutines::PermissionFlags& flags);
// All ASCII digits of the text joined in order, as a number; 0 when there are none or they do
// not fit an int.
int numberInText(const QString& text);

// The memo text as it is kept (history, prompt): ends trimmed of blanks and control
// characters, then NormalizeTextKeepLines.
QString prepareContent(const QString& memoText);
// The text that goes to the service: every line feed with the carriage returns right before it
// becomes one line feed; the JSON writer escapes it once as \n.
QString collapseLineBreaks(const QString& content);

// The 10-second rule: fewer than 10 whole seconds between the two times, in either direction.
bool isTooSoon(const QDateTime& now, const QDateTime& last);

// A typed repeat schedule, checked before anything is sent.
struct CustomRepeat {
    bool ok = false;
    QString error;  // the member's message when !ok
    int interval = 0;
    int times = 0;
};
CustomRepeat customRepeat(int role, const QString& timeText, int unitIndex,
                          const QString& timesText);

// History entries: "[拼箱]" + two blanks + content.
QString categoryLabel(int type);
QString historyEntry(int type, const QString& content);
// Splits an entry at its first blank into the label and the content after the two blanks.
bool splitHistoryEntry(const QString& entry, QString& label, QString& content);
// The message type of a label (1-4, 10), 0 for an unknown label.
int typeOfLabel(const QString& label);
// The picker's index of a label: 0 "[拼箱]", 1 "[散货]", 2 "[铁路]", 3 "[车聘]", 0 otherwise.
int pickerIndexOfLabel(const QString& label);
// The refusal for publishing a history entry of this label under the kind rule, or empty.
QString historyKindRefusal(int rule, const QString& label);

}  // namespace PublishRules
