/*
 * Checks BufQueue, a fixed set of row objects read through a window of list indexes (top row, last
 * row, valid count). It also checks BufQueueManager, the pool that lends those buffers. Every row
 * is built from its id alone, so a row read back can be compared whole, and `fill` writes a buffer
 * the way a reply would. CopyFrom and PrependFrom move rows from a source buffer into a view, and
 * the tests compare the set of row pointers before and after to show the view keeps its own
 * objects. The pool tests read the adapter log through the shared test environment, and the last
 * test races a writer thread against reads.
 */
#include "tests/feed/FeedTestEnvironment.h"
#include "webapi/BufQueue.h"
#include "webapi/BufQueueManager.h"

#include <gtest/gtest.h>

#include <QSet>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

// A row whose every field follows from its id, so a row read back can be checked whole.
postinfo2_tag makeRow(qint32 id) {
    // Example for id 42: userid 10042, type 1 + 42 % 4 = 3, showDate "08:42", isauth 0, typeIcon
    // 42 % 13 = 3, authIcon 3. status starts at 0 so the update tests can see it become 1 or 2.
    postinfo2_tag row;
    row.id = id;
    row.userid = 10000 + id;
    row.status = 0;
    row.type = 1 + id % 4;
    row.content = QStringLiteral("上海→北京 %1").arg(id);
    row.showContent = row.content + QStringLiteral("  ");
    row.showDate = QStringLiteral("08:%1").arg(id % 60, 2, 10, QLatin1Char('0'));
    row.isauth = id % 2;
    row.typeIcon = id % 13;
    row.sourceIcon = 7;
    row.authIcon = 3 + id % 2;
    return row;
}

// A row mixing the fields of two ids fails, because makeRow rebuilds every field from the id
// alone.
bool isWholeRow(const postinfo2_tag& row) {
    return row == makeRow(row.id);
}

// Fills the buffer as a reply would: rows `firstId`, `firstId - 1`, ... from list index `top`.
void fill(BufQueue& buf, qint32 top, qint32 count, qint32 firstId) {
    // Rows go to buffer positions 0 .. count-1, whatever `top` is. Example: fill(view, 400, 150,
    // 3000) holds ids 3000 .. 2851, with TopRow 400, lastRow 549 and realCount 150. A count of 0
    // leaves lastRow at top - 1.
    for (qint32 i = 0; i < count; ++i)
        *buf.rowAt(i) = makeRow(firstId - i);
    buf.TopRow = top;
    buf.lastRow = top + count - 1;
    buf.realCount = count;
}

// The set of row pointers. Equal sets before and after a copy show the view's row objects were
// reused rather than swapped for the source's.
QSet<postinfo2_tag*> rowObjects(const BufQueue& buf) {
    return QSet<postinfo2_tag*>(buf.plist.cbegin(), buf.plist.cend());
}

// A default buffer holds 200 distinct default rows (id -1) and an empty window, so GetRow(0) has
// nothing to hand out.
TEST(BufQueue, NewBufferHoldsDistinctFreshRows) {
    BufQueue buf;
    ASSERT_EQ(buf.plist.size(), 200);
    EXPECT_EQ(rowObjects(buf).size(), 200);
    for (const postinfo2_tag* row : buf.plist)
        EXPECT_EQ(*row, postinfo2_tag{});
    const postinfo2_tag fresh;
    EXPECT_EQ(fresh.id, -1);
    EXPECT_EQ(fresh.authIcon, -1);
    EXPECT_TRUE(fresh.content.isEmpty());
    const BufQueue::Window window = buf.window();
    EXPECT_EQ(window.topRow, 0);
    EXPECT_EQ(window.lastRow, 0);
    EXPECT_EQ(window.realCount, 0);
    EXPECT_EQ(buf.number, 0);
    EXPECT_FALSE(buf.GetRow(0).has_value());
}

// A pool of two 200-row buffers hands out numbers 1 and 2 in lending order. A third request yields
// null and logs exactly one error line.
TEST(BufQueueManager, LendsIdleBuffersAndRefusesWhenNoneIsLeft) {
    FeedTestEnvironment& env = FeedTestEnvironment::get();
    BufQueueManager pool(2, 200);
    BufQueue* first = pool.GetBuf();
    BufQueue* second = pool.GetBuf();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->number, 1);
    EXPECT_EQ(second->number, 2);
    EXPECT_EQ(first->rowCount(), 200);

    // The log position before the call, so only lines written afterwards are counted.
    const qint64 mark = env.logMark();
    EXPECT_EQ(pool.GetBuf(), nullptr);
    EXPECT_EQ(env.countLogLines(mark, "ERROR", "LOG_ADAPTER", "!!! get buf null"), 1);

    fill(*second, 400, 5, 900);
    pool.ReleaseBuf(second);
    BufQueue* again = pool.GetBuf();
    EXPECT_EQ(again, second);
    EXPECT_EQ(again->realCount, 0);
    // The window stays as it was until the buffer is filled again.
    EXPECT_EQ(again->TopRow, 400);
}

// Idle buffers come back in the order they were returned (b, a, c), not in the order they were
// first lent.
TEST(BufQueueManager, ReturnsBuffersOldestReturnedFirst) {
    BufQueueManager pool(3, 10);
    BufQueue* a = pool.GetBuf();
    BufQueue* b = pool.GetBuf();
    BufQueue* c = pool.GetBuf();
    pool.ReleaseBuf(b);
    pool.ReleaseBuf(a);
    pool.ReleaseBuf(c);
    EXPECT_EQ(pool.GetBuf(), b);
    EXPECT_EQ(pool.GetBuf(), a);
    EXPECT_EQ(pool.GetBuf(), c);
}

// The second release of `first`, a buffer from outside the pool and a null pointer make three bad
// releases. Together they log exactly two error lines, and the counts stay at two idle and none
// busy.
TEST(BufQueueManager, BufferGivenBackTwiceIsNeverLentTwice) {
    FeedTestEnvironment& env = FeedTestEnvironment::get();
    BufQueueManager pool(2, 200);
    BufQueue* first = pool.GetBuf();
    const qint64 mark = env.logMark();
    pool.ReleaseBuf(first);
    pool.ReleaseBuf(first);
    BufQueue foreign;
    pool.ReleaseBuf(&foreign);
    pool.ReleaseBuf(nullptr);
    EXPECT_EQ(env.countLogLines(mark, "ERROR", "LOG_ADAPTER"), 2);
    EXPECT_EQ(pool.IdleCount(), 2);
    EXPECT_EQ(pool.BusyCount(), 0);

    // Both buffers can be lent once each and no more, so the double release did not queue `first`
    // twice.
    BufQueue* x = pool.GetBuf();
    BufQueue* y = pool.GetBuf();
    EXPECT_NE(x, y);
    EXPECT_NE(x, &foreign);
    EXPECT_NE(y, &foreign);
    EXPECT_EQ(pool.GetBuf(), nullptr);
}

// The view starts with 150 rows of its own. Each case then copies a source window into it: an
// empty reply, a full first page at 0, and three rows at list index 400.
TEST(BufQueue, CopyFromReplacesTheWindowAndKeepsTheViewsRowObjects) {
    struct Case {
        const char* name;
        qint32 sourceTop;
        qint32 sourceCount;
    };
    const Case cases[] = {
        {"empty reply", 0, 0},
        {"first page", 0, 200},
        {"later page", 400, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BufQueue view;
        fill(view, 0, 150, 5000);
        const QSet<postinfo2_tag*> objects = rowObjects(view);
        BufQueue source(200, 1);
        fill(source, c.sourceTop, c.sourceCount, 800);
        source.TopRow = c.sourceTop;

        view.CopyFrom(source);
        const BufQueue::Window window = view.window();
        EXPECT_EQ(window.realCount, c.sourceCount);
        EXPECT_EQ(window.topRow, c.sourceTop);
        // Same pointers but, below, values equal to the source's and pointers different: rows are
        // copied into the view's objects.
        EXPECT_EQ(rowObjects(view), objects);
        for (qint32 i = 0; i < c.sourceCount; ++i) {
            const auto row = view.GetRow(c.sourceTop + i);
            ASSERT_TRUE(row.has_value());
            EXPECT_EQ(*row, makeRow(800 - i));
            EXPECT_NE(view.plist[i], source.plist[i]);
        }
        // The list index just past the copied rows is invalid, including 0 for the empty reply.
        EXPECT_FALSE(view.GetRow(c.sourceTop + c.sourceCount).has_value());
    }
}

// 199 rows plus 3 new ones make 202, over the 200-row capacity. The view keeps ids 5003 down to
// 5003 - 199 = 4804, and the last two old rows drop out.
TEST(BufQueue, PrependAtTheTopPutsNewRowsFirstAndDropsTheOldest) {
    BufQueue view;
    fill(view, 0, 199, 5000);  // rows 5000 ... 4802
    const QSet<postinfo2_tag*> objects = rowObjects(view);
    BufQueue source(200, 1);
    fill(source, 0, 3, 5003);  // rows 5003, 5002, 5001

    view.PrependFrom(source);
    const BufQueue::Window window = view.window();
    EXPECT_EQ(window.realCount, 200);
    EXPECT_EQ(window.topRow, 0);
    EXPECT_EQ(rowObjects(view), objects);
    for (qint32 i = 0; i < 200; ++i) {
        const auto row = view.GetRow(i);
        ASSERT_TRUE(row.has_value());
        EXPECT_EQ(*row, makeRow(5003 - i)) << "row " << i;
    }
    // The two oldest rows (4803 and 4802) are no longer in the view.
    for (const postinfo2_tag* row : view.plist) {
        EXPECT_NE(row->id, 4803);
        EXPECT_NE(row->id, 4802);
    }
}

// The whole window after new rows go in front at the top: exactly min(before + added, size)
// rows valid, the newest first, and not one row more (a row past the end would be stale).
TEST(BufQueue, PrependAtTheTopKeepsAWindowOfExactlyTheValidRows) {
    // Example {4, 2, 5}: the view holds 5000 .. 4997 and the source 5002, 5001. The result is
    // min(6, 5) = 5 rows, 5002 .. 4998, and the window's last row is 4. Case {0, 1, 5} shows that
    // the stale makeRow(1) at position 1 stays hidden.
    struct Case {
        qint32 before;
        qint32 added;
        qint32 size;
    };
    const Case cases[] = {{0, 1, 5}, {0, 5, 5}, {1, 1, 5}, {3, 1, 5}, {3, 2, 5},    {4, 2, 5},
                          {4, 1, 5}, {5, 1, 5}, {5, 5, 5}, {2, 5, 5}, {199, 3, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "before " << c.before << ", added " << c.added << ", size " << c.size);
        BufQueue view(c.size);
        fill(view, 0, c.before, 5000);
        // Leftovers of an older fill behind the valid rows must never show.
        for (qint32 i = c.before; i < c.size; ++i)
            *view.rowAt(i) = makeRow(1);
        BufQueue source(c.size, 1);
        fill(source, 0, c.added, 5000 + c.added);

        view.PrependFrom(source);

        const qint32 expected = std::min(c.before + c.added, c.size);
        const BufQueue::Window window = view.window();
        EXPECT_EQ(window.topRow, 0);
        EXPECT_EQ(window.realCount, expected);
        EXPECT_EQ(window.lastRow, expected - 1);
        for (qint32 i = 0; i < expected; ++i) {
            const auto row = view.GetRow(i);
            ASSERT_TRUE(row.has_value()) << "row " << i;
            EXPECT_EQ(*row, makeRow(5000 + c.added - i)) << "row " << i;
        }
        EXPECT_FALSE(view.GetRow(expected).has_value());
    }
}

// A view scrolled to 400 with 150 rows gets 3 new rows prepended. Its list indexes shift by 3, so
// it covers 403 .. 552 and row 3000 moves from 400 to 403. Its own rows are unchanged.
TEST(BufQueue, PrependIntoAScrolledViewMovesItsWindowWithoutClaimingRows) {
    BufQueue view;
    fill(view, 400, 150, 3000);
    BufQueue source(200, 1);
    fill(source, 0, 3, 9000);

    view.PrependFrom(source);
    const BufQueue::Window window = view.window();
    EXPECT_EQ(window.topRow, 403);
    EXPECT_EQ(window.lastRow, 552);
    // Only the 150 rows it holds are valid: nothing was copied in.
    EXPECT_EQ(window.realCount, 150);
    EXPECT_EQ(*view.GetRow(403), makeRow(3000));
    EXPECT_EQ(*view.GetRow(552), makeRow(2851));
    EXPECT_FALSE(view.GetRow(553).has_value());
    EXPECT_FALSE(view.GetRow(402).has_value());
}

// The window showing a view keeps its rows until it takes the new rows in, at the top and
// scrolled away alike, over several prepends and a page that came in between.
TEST(BufQueue, ShownRowsMoveOnlyWhenTheWindowTakesTheNewRows) {
    // The shown row at first + 4 stays put through prepends of 2 and 3 rows. newOnTop adds up to
    // 5, and TakeNewOnTop returns it once and then 0. After that the same row is at first + 9 in
    // both shown and list numbering.
    BufQueue atTop;
    fill(atTop, 0, 50, 5000);
    BufQueue scrolled;
    fill(scrolled, 400, 150, 3000);
    for (BufQueue* view : {&atTop, &scrolled}) {
        const qint32 first = view->window().topRow;
        const postinfo2_tag shown = *view->GetShownRow(first + 4);
        for (const qint32 added : {2, 3}) {
            BufQueue source(200, 1);
            fill(source, 0, added, 9000 + added);
            view->PrependFrom(source);
            EXPECT_EQ(*view->GetShownRow(first + 4), shown) << "after " << added;
        }
        EXPECT_EQ(view->window().newOnTop, 5);
        EXPECT_EQ(view->TakeNewOnTop(), 5);
        EXPECT_EQ(view->TakeNewOnTop(), 0);
        EXPECT_EQ(*view->GetShownRow(first + 9), shown);
        EXPECT_EQ(view->GetShownRow(first + 9), view->GetRow(first + 9));
    }
    // A page replaces rows in the list's numbering: the rows not taken in still count.
    BufQueue source(200, 1);
    // One new row is prepended and not taken in; then a 51-row page starting at 6001 replaces the
    // rows. Shown index 0 still maps to list index 1, which holds row 6000.
    fill(source, 0, 1, 6001);
    atTop.PrependFrom(source);
    BufQueue page(200, 1);
    fill(page, 0, 51, 6001);
    atTop.CopyFrom(page);
    EXPECT_EQ(*atTop.GetShownRow(0), makeRow(6000));
    // Emptied for a new list, nothing waits to be taken.
    atTop.Clear();
    EXPECT_EQ(atTop.TakeNewOnTop(), 0);
}

// A default source has realCount 0, so the view's ten rows stay as they were.
TEST(BufQueue, PrependOfNothingChangesNothing) {
    BufQueue view;
    fill(view, 0, 10, 100);
    BufQueue source(200, 1);
    view.PrependFrom(source);
    EXPECT_EQ(view.window().realCount, 10);
    EXPECT_EQ(*view.GetRow(0), makeRow(100));
}

// Valid list indexes are 100 .. 149 (ids 700 .. 651). The cases probe below the window, both of
// its ends, and index 150, where the stale row at buffer position 50 would sit. They also probe
// 299 and 350, past the buffer's 200 positions.
TEST(BufQueue, GetRowHandsOutOnlyValidRowsOfTheWindow) {
    BufQueue view;
    fill(view, 100, 50, 700);
    // A stale row from an older fill behind the valid ones must not be handed out.
    *view.rowAt(50) = makeRow(1);
    struct Case {
        qint32 listIndex;
        std::optional<qint32> id;
    };
    const Case cases[] = {
        {-1, std::nullopt},  {99, std::nullopt},  {100, 700},          {149, 651},
        {150, std::nullopt}, {299, std::nullopt}, {350, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listIndex);
        const auto row = view.GetRow(c.listIndex);
        ASSERT_EQ(row.has_value(), c.id.has_value());
        if (row) {
            EXPECT_EQ(row->id, *c.id);
        }
    }
}

// Kind UpdateDeal sets status 1 and UpdateDelete sets status 2. UpdateType sets the type and a
// typeIcon the test expects (3 gives 11, 10 gives 9). An unknown kind, an absent id and id 555,
// held only at buffer position 5 past the five valid rows, all report false.
TEST(BufQueue, UpdateRowByIdChangesTheFirstValidRowWithThatId) {
    struct Case {
        const char* name;
        qint32 kind;
        qint32 id;
        qint32 newType;
        bool found;
        qint32 status;  // expected of the first row 42
        qint32 type;
        qint32 typeIcon;
    };
    const postinfo2_tag original = makeRow(42);
    const Case cases[] = {
        {"deal done", BufQueue::UpdateDeal, 42, 0, true, 1, original.type, original.typeIcon},
        {"deleted", BufQueue::UpdateDelete, 42, 0, true, 2, original.type, original.typeIcon},
        {"new type", BufQueue::UpdateType, 42, 3, true, original.status, 3, 11},
        {"new type 10", BufQueue::UpdateType, 42, 10, true, original.status, 10, 9},
        {"unknown kind", 5, 42, 0, false, original.status, original.type, original.typeIcon},
        {"absent id", BufQueue::UpdateDelete, 77, 0, false, original.status, original.type,
         original.typeIcon},
        {"id only past the valid rows", BufQueue::UpdateDelete, 555, 0, false, original.status,
         original.type, original.typeIcon},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BufQueue view;
        fill(view, 0, 5, 44);          // 44 43 42 41 40
        *view.rowAt(4) = makeRow(42);  // held twice: positions 2 and 4
        *view.rowAt(5) = makeRow(555);
        EXPECT_EQ(view.UpdateRowById(c.kind, c.id, c.newType), c.found);
        const postinfo2_tag first = *view.GetRow(2);
        EXPECT_EQ(first.status, c.status);
        EXPECT_EQ(first.type, c.type);
        EXPECT_EQ(first.typeIcon, c.typeIcon);
        EXPECT_EQ(*view.GetRow(4), makeRow(42));  // the second copy is left alone
        EXPECT_EQ(*view.rowAt(5), makeRow(555));
    }
}

// The writer alternates a 200-row CopyFrom with a 3-row PrependFrom for 3000 rounds while this
// thread samples every seventh list index. Row ids come from separate ranges (100000 .. and 200003
// ..), so a row with fields from two ids fails isWholeRow. `checked` > 0 shows that reads
// happened.
TEST(BufQueue, ReadersNeverSeeAHalfCopiedRow) {
    BufQueue view;
    BufQueue page(200, 1);
    BufQueue fresh(200, 2);
    fill(page, 0, 200, 100000);
    fill(fresh, 0, 3, 200003);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int round = 0; round < 3000; ++round) {
            if (round % 2 == 0)
                view.CopyFrom(page);
            else
                view.PrependFrom(fresh);
        }
        done = true;
    });
    qint64 checked = 0;
    bool allWhole = true;
    auto readAll = [&] {
        for (qint32 i = 0; i < 200; i += 7) {
            if (const auto row = view.GetRow(i)) {
                allWhole = allWhole && isWholeRow(*row);
                ++checked;
            }
        }
    };
    while (!done.load())
        readAll();
    writer.join();
    readAll();
    EXPECT_TRUE(allWhole);
    EXPECT_GT(checked, 0);
}

}  // namespace
