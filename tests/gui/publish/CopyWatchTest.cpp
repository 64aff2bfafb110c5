// Which copies of a publication are extra, without a screen: only copies stored after the
// "发布" count, the copy kept is the one the client knows, and the copies a repeat schedule of
// the same text has made are the schedule's.
#include "core/TextRoutines.h"
#include "gui/publish/CopyWatch.h"
#include "gui/publish/PublishCheck.h"
#include "webapi/RequestTypes.h"

#include <gtest/gtest.h>

namespace {

SelfMsg ownRow(qint32 id, const QString& content) {
    SelfMsg message;
    message.id = id;
    message.type = 1;
    message.content = content;
    return message;
}

repeatpostinfo_tag schedule(const QString& content, int times, int remaining) {
    repeatpostinfo_tag post;
    post.content = content;
    post.times = times;
    post.remain_times = remaining;
    return post;
}

const QString kText = QStringLiteral("上海到宁波 拼箱\n电话 13800001111");
// The service keeps a repeat post's text in the one-line form.
const QString kOneLine = TextRoutines::NormalizeText(kText);

TEST(CopyWatchTest, OnlyCopiesStoredAfterThePublishCount) {
    const QList<SelfMsg> newest = {ownRow(30, kText), ownRow(21, QStringLiteral("别的")),
                                   ownRow(20, kOneLine), ownRow(7, kText)};
    const struct {
        const char* name;
        qint32 after;
        QList<qint32> copies;  // oldest first
        qint32 found;          // what the publish check takes as this publication
    } cases[] = {
        {"no copy before", 0, {7, 20, 30}, 30},
        {"an hour-old copy before", 7, {20, 30}, 30},
        {"every copy older", 30, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CopyWatch::copiesAfter(newest, kText, c.after), c.copies);
        EXPECT_EQ(PublishCheck::findText(newest, kText, c.after), c.found);
        PublishCheck check;
        check.sent(kText, 1, c.after);
        ASSERT_EQ(check.publishEnded(ERR_NO_REPLY, 0), PublishCheck::Outcome::Unanswered);
        check.checkStarted();
        EXPECT_EQ(check.checkEnded(0, newest), c.found != 0 ? PublishCheck::Outcome::Found
                                                            : PublishCheck::Outcome::NotPublished);
    }
}

TEST(CopyWatchTest, ARepeatSchedulesCopiesAreNeverExtra) {
    const struct {
        const char* name;
        QList<qint32> copies;
        qint32 keep;
        QList<repeatpostinfo_tag> schedules;
        QList<qint32> extra;
    } cases[] = {
        {"one copy", {40}, 40, {}, {}},
        {"a double, the known copy kept", {40, 41}, 41, {}, {40}},
        {"a double, none known: the oldest kept", {40, 41, 42}, 0, {}, {41, 42}},
        {"two copies made by the schedule", {40, 55, 70}, 40, {schedule(kOneLine, 5, 3)}, {}},
        {"a double beside a copy of the schedule", {40, 41, 55}, 40, {schedule(kText, 5, 4)}, {41}},
        {"another text's schedule explains nothing",
         {40, 41},
         40,
         {schedule(QStringLiteral("别的"), 5, 1)},
         {41}},
        {"a finished schedule of the text", {40, 55, 70, 85}, 40, {schedule(kText, 3, 0)}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int scheduled = CopyWatch::scheduledCopies(c.schedules, kText);
        EXPECT_EQ(CopyWatch::extraCopies(c.copies, c.keep, scheduled), c.extra);
    }
}

}  // namespace
