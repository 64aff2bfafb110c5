#pragma once

#include "webapi/Webapi_GetContact.h"
#include "webapi/postinfo2_tag.h"

#include <QDate>
#include <QString>

// What the message detail dialog shows, without a screen.
namespace DetailRules {

// "[信息已成交] " for status 1, "[信息已删除] " for status 2, else empty.
QString statusPrefix(int status);
// The publish time shown after "发布时间: ": the row's real day and time ("yyyy-MM-dd hh:mm")
// when the row carries its date; today's date and the display time for a display date that is
// only a time; otherwise the display date as the row shows it (a "昨天" display date may stand
// for any earlier day, so no day is made up for it).
QString publishTime(const postinfo2_tag& post, const QDate& today);
// Landlines, formatted, empty and "null" ones left out, joined with ",".
QString landlines(const CUserContact& contact);
// Mobiles with their shift labels, empty and "null" ones left out, joined with ",".
QString mobiles(const CUserContact& contact);
// The source link's text.
QString sourceText(bool ownMessage, int sourceIcon);
// "查看重发" stays hidden only for a privileged poster seen by a member who is neither
// privileged nor allowed to see such repeat posts.
bool showsViewRepeat(int viewerRole, int viewAdminRepeat, int posterRole);
// Whether "查看重发" shows whatever the poster's role: the member's own message, or a member who
// may see every poster's repeat posts. Decided from the row, before the contact data arrives.
bool showsViewRepeatForAnyPoster(bool ownMessage, int viewerRole, int viewAdminRepeat);
// "成交" and "删除" are offered only on the member's own message that is still open; the row's
// poster id says whose it is, so they never show on another member's message.
bool offersStatusLinks(bool ownMessage, int status);
// What the contact panel says while the poster's contact data is not there: loading, or why it
// could not be read (`reason`, e.g. "网络异常"). Empty once it has arrived.
QString contactLoadingText();
QString contactFailedText(const QString& reason);
// The type a deal or delete sends as both type and new type: 10 in the "飞箱" views, else 0.
int updateKind(int currentView);

}  // namespace DetailRules
