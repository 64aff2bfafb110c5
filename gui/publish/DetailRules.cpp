/*
 * Plain helpers for the message detail dialog: the status prefix, the shown publish time, the
 * joined phone lists, the source link text, whether the repeat and status links show, the contact
 * panel texts, and the type that deals and deletes send. None of them holds state; the role checks
 * go through GlobalValUtil.
 */
#include "gui/publish/DetailRules.h"

#include "core/GlobalValUtil.h"
#include "core/TextRoutines.h"

#include <QStringList>

namespace DetailRules {

namespace {
// The "飞箱" views (all members' and the member's own) and the type their deals and deletes send.
constexpr int FlyingBoxView = 11;
constexpr int OwnFlyingBoxView = 22;
constexpr int FlyingBoxType = 10;
constexpr int DateLength = 10;    // "yyyy-MM-dd"
constexpr int MinuteLength = 16;  // "yyyy-MM-dd hh:mm"
}  // namespace

QString statusPrefix(int status) {
    if (status == 1)
        return QStringLiteral("[信息已成交] ");
    if (status == 2)
        return QStringLiteral("[信息已删除] ");
    return {};
}

QString publishTime(const postinfo2_tag& post, const QDate& today) {
    const QString& real = post.postDate;
    // postDate is used only when it has at least 16 characters, a space at index 10 and a valid
    // yyyy-MM-dd start; a value in the form yyyy-MM-dd hh:mm:ss is cut to its first 16 characters.
    if (real.size() >= MinuteLength && real.at(DateLength) == QLatin1Char(' ') &&
        QDate::fromString(real.left(DateLength), QStringLiteral("yyyy-MM-dd")).isValid())
        return real.left(MinuteLength);
    // A "昨天" display date, or the literal "null", is returned as it stands, with no day put in
    // front.
    if (post.showDate.contains(QStringLiteral("昨天")) || post.showDate == QLatin1String("null"))
        return post.showDate;
    // Any other display date is taken as a bare time and gets today's date in front of it.
    return today.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + post.showDate;
}

QString landlines(const CUserContact& contact) {
    QStringList parts;
    for (const QString& number : {contact.telephone, contact.telephone2}) {
        // Empty and "null" numbers are skipped; no number at all gives an empty string.
        if (!TextRoutines::IsEmptyOrNull(number))
            parts.append(TextRoutines::FormatTelephone(number));
    }
    return parts.join(QLatin1Char(','));
}

QString mobiles(const CUserContact& contact) {
    // Each mobile is paired with its own shift type for FormatPhoneWithShift.
    const std::pair<QString, int> numbers[] = {{contact.cellphone, contact.mphone1Type},
                                               {contact.mobilephone2, contact.mphone2Type},
                                               {contact.mobilephone3, contact.mphone3Type}};
    QStringList parts;
    for (const auto& [number, shift] : numbers) {
        if (!TextRoutines::IsEmptyOrNull(number))
            parts.append(TextRoutines::FormatPhoneWithShift(number, shift));
    }
    return parts.join(QLatin1Char(','));
}

QString sourceText(bool ownMessage, int sourceIcon) {
    if (ownMessage)
        return QStringLiteral("自己发布,点击查看详细资料");
    return (sourceIcon == postinfo2_tag::kIconPhoneApp ? QStringLiteral("手机")
                                                       : QStringLiteral("电脑")) +
           QStringLiteral("发布,点击查看详细资料");
}

bool showsViewRepeat(int viewerRole, int viewAdminRepeat, int posterRole) {
    // The link is hidden only when all three hold: viewAdminRepeat is not 1, the viewer is not
    // privileged, and the poster's role is 3.
    return !(viewAdminRepeat != 1 && !GlobalValUtil::IsPrivilegedRole(viewerRole) &&
             posterRole == 3);
}

bool showsViewRepeatForAnyPoster(bool ownMessage, int viewerRole, int viewAdminRepeat) {
    return ownMessage || viewAdminRepeat == 1 || GlobalValUtil::IsPrivilegedRole(viewerRole);
}

bool offersStatusLinks(bool ownMessage, int status) {
    return ownMessage && status == 0;
}

QString contactLoadingText() {
    return QStringLiteral("正在读取用户资料…");
}

QString contactFailedText(const QString& reason) {
    return QStringLiteral("用户资料读取失败：") + reason;
}

int updateKind(int currentView) {
    // Views 11 and 22 both map to 10; every other view gives 0.
    return currentView == FlyingBoxView || currentView == OwnFlyingBoxView ? FlyingBoxType : 0;
}

}  // namespace DetailRules
