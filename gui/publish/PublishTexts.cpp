/*
 * Formats the texts the publishing windows show once a publication's result is known. Each
 * function builds a string from a repeat schedule's state, a copy count, a text or a repeat order
 * by filling the numbered `%n` places with `arg`, and none of them keeps any state.
 */
#include "gui/publish/PublishTexts.h"

namespace PublishTexts {

QString repeatNote(RepeatSchedule::State state) {
    using State = RepeatSchedule::State;
    // Failed and Checking share one note, because a Failed schedule is about to be looked for;
    // Stored, None and Ordering drop to the empty string, which means no note.
    switch (state) {
        case State::Failed:
        case State::Checking:
            return QStringLiteral("信息已发布，自动重发设置结果未知，正在核对…");
        case State::Refused:
            return QStringLiteral("信息已发布，但服务器没有接受自动重发设置");
        case State::Found:
            return QStringLiteral("已核对：自动重发已经设置");
        case State::NotStored:
            return QStringLiteral("已核对：信息已发布，但自动重发没有设置");
        case State::Unknown:
            return QStringLiteral(
                "信息已发布，但自动重发是否设置成功暂时无法核对。\n"
                "请稍后在“重发管理”中查看，没有时请重新设置");
        case State::Stored:
        case State::None:
        case State::Ordering:
            break;
    }
    return {};
}

QString duplicateQuestion(const QString& text, int copies) {
    // `%1` is the number of copies and `%3` the surplus. For example, copies 3 tells of three
    // publications and offers to delete 2, so the question only makes sense when copies is above
    // 1.
    return QStringLiteral("服务器处理较慢，同一条信息发布了%1次：\n%2\n要删除多出的%3条吗？")
        .arg(copies)
        .arg(text)
        .arg(copies - 1);
}

QString lateCopyText(const QString& text) {
    return QStringLiteral("刚才核对时没有找到的信息，服务器稍后已经发布：\n%1\n不需要再次发布")
        .arg(text);
}

QString repeatAgainQuestion(const RepeatSchedule::Order& order) {
    // Time type 99 keeps the interval as seconds; any other type stores seconds too, but shows
    // whole minutes by integer division, so 90 becomes "1分钟". RepeatPostRows::intervalText follows
    // the same rule.
    const QString interval = order.timeType == 99
                                 ? QStringLiteral("%1秒").arg(order.interval)
                                 : QStringLiteral("%1分钟").arg(order.interval / 60);
    return QStringLiteral(
               "信息已经发布，但自动重发（每%1，共%2次）没有设置成功。\n现在重新设置自动重发吗？")
        .arg(interval)
        .arg(order.times);
}

QString stillCheckingNote() {
    return QStringLiteral("上一条信息的发布结果仍在核对…");
}

QString repeatParametersWrong() {
    return QStringLiteral("重发信息参数错误");
}

}  // namespace PublishTexts
