#pragma once

#include "webapi/repeatpostinfo_tag.h"

#include <QDate>
#include <QString>
#include <QStringList>

// The row texts of the repeat-post manager, without a screen.
namespace RepeatPostRows {

// "类型", "内容", "发布间隔", "剩余/总次数", "首次发布时间" of one schedule.
QStringList rowTexts(const repeatpostinfo_tag& post, const QDate& today);
// Time type 99: the seconds + "秒"; otherwise whole minutes + "分钟".
QString intervalText(const repeatpostinfo_tag& post);
// The relative day of "addTime" (今天, 昨天, 前天, n天前), a blank and its time of day. An
// "addTime" without a readable date shows as it came.
QString FormatFirstPostTime(const QString& addTime, const QDate& today);

}  // namespace RepeatPostRows
