#include "feed/WebdataAdapter.h"

#include <gtest/gtest.h>

namespace {

UserDataEvent topRow(qint32 row) {
    UserDataEvent e;
    e.mOffset = row;
    return e;
}

TEST(FeedPagingWindow, WindowStartsAHundredRowsAboveTheTopRow) {
    struct Case {
        qint32 topRow;
        qint32 total;
        bool requested;
        qint32 offset;  // when requested
    };
    const QList<Case> cases = {
        {0, 1000, true, 0},     {99, 1000, true, 0},    {100, 1000, true, 0},
        {101, 1000, true, 1},   {500, 1000, true, 400}, {899, 1000, true, 799},
        {900, 1000, true, 900}, {950, 1000, true, 900}, {999, 1000, true, 900},
        {150, 180, false, 0},   {120, 200, false, 0},   {150, 201, true, 101},
        {110, 250, true, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "top row " << c.topRow << " of " << c.total);
        TDataPara_tag para;
        para.offset = -1;
        qint32 held = WebdataAdapter::kNoOffset;
        qint32 debounce = 0;
        const bool requested =
            WebdataAdapter::CalcRequestOffset(topRow(c.topRow), para, held, debounce, c.total);
        EXPECT_EQ(requested, c.requested);
        if (c.requested) {
            EXPECT_EQ(para.offset, c.offset);
            EXPECT_EQ(held, c.offset);
        } else {
            // A short list is held whole: nothing changes.
            EXPECT_EQ(held, WebdataAdapter::kNoOffset);
            EXPECT_EQ(debounce, 0);
        }
    }
}

TEST(FeedPagingWindow, NearbyWindowsAreNotRequestedTwice) {
    // Steps of one grid scrolling through a list of 1000 rows whose held window starts at 300.
    struct Step {
        qint32 topRow;
        bool requested;
        qint32 offset;
        qint32 heldAfter;
    };
    const QList<Step> steps = {
        {420, false, 320, 300},  // within 50 rows of the held window: a quick click
        {420, false, 320, 300},  // the same window again
        {460, true, 360, 360},   // 60 rows away: requested and held
        {450, false, 350, 360},  // back 10 rows, top row still inside the held window
        {250, true, 150, 150},   // top row above the held window's start
        {290, false, 190, 150}, {301, true, 201, 201},
    };
    qint32 held = 300;
    qint32 debounce = 300;
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "top row " << step.topRow);
        TDataPara_tag para;
        EXPECT_EQ(
            WebdataAdapter::CalcRequestOffset(topRow(step.topRow), para, held, debounce, 1000),
            step.requested);
        EXPECT_EQ(para.offset, step.offset);
        EXPECT_EQ(held, step.heldAfter);
        EXPECT_EQ(debounce, step.offset);
    }
}

TEST(FeedPagingWindow, TopRowAboveTheHeldWindowIsRequestedEvenWhenNear) {
    qint32 held = 40;
    qint32 debounce = 40;
    TDataPara_tag para;
    ASSERT_TRUE(WebdataAdapter::CalcRequestOffset(topRow(35), para, held, debounce, 1000));
    EXPECT_EQ(para.offset, 0);
    EXPECT_EQ(held, 0);
}

}  // namespace
