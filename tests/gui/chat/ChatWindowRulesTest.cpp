// The chat window's rules without a screen: who settles the freight quote, the drafts per
// contact, the window's place kept for the next one, and the status bar's note on messages given
// up out of the member's sight.
#include "gui/chat/ChatDrafts.h"
#include "gui/chat/ChatUnsentNote.h"
#include "gui/chat/ChatWindowPlace.h"
#include "gui/chat/FreightQuote.h"

#include <gtest/gtest.h>

#include <functional>

// The quote is armed for the poster "pan" in every case; each case then checks whether one event
// beforehand settled it.
TEST(FreightQuoteTest, OnlyThePostersSideSettlesTheQuote) {
    const struct {
        const char* what;
        std::function<void(FreightQuote&)> before;
        bool dueForPoster;
    } cases[] = {
        {"nothing happened yet", [](FreightQuote&) {}, true},
        {"a message from another contact", [](FreightQuote& q) { q.messageFrom("du"); }, true},
        {"a text sent to another contact", [](FreightQuote& q) { q.sendingTo("du"); }, true},
        {"a message from the poster", [](FreightQuote& q) { q.messageFrom("pan"); }, false},
        {"the first text to the poster", [](FreightQuote& q) { q.sendingTo("pan"); }, false},
        {"settled, then asked for again",
         [](FreightQuote& q) {
             // A message from the poster settles the quote, and arming it again makes it due once
             // more.
             q.messageFrom("pan");
             q.arm("pan");
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FreightQuote quote;
        quote.arm("pan");
        c.before(quote);
        // pendingFor only reports; sendingTo both answers and settles, which is why it is true at
        // most once per arming.
        EXPECT_EQ(quote.pendingFor("pan"), c.dueForPoster);
        EXPECT_EQ(quote.sendingTo("pan"), c.dueForPoster);
        EXPECT_FALSE(quote.sendingTo("pan"));  // once at most
    }
    FreightQuote none;  // a window opened by a message quotes nothing
    EXPECT_FALSE(none.sendingTo(""));
    // Arming with an empty poster still leaves nothing due for an empty peer.
    none.arm("");
    EXPECT_FALSE(none.sendingTo(""));
}

TEST(ChatDraftsTest, EachContactGetsBackWhatWasTypedForHim) {
    ChatDrafts drafts;
    // switchPeer keeps the typed text for the contact being left and returns what was kept for the
    // one chosen; wang has nothing kept yet.
    EXPECT_EQ(drafts.switchPeer("li", "给李的", "wang"), QString());
    EXPECT_EQ(drafts.switchPeer("wang", "给王的", "li"), QStringLiteral("给李的"));
    // The same contact again: the input stays as it is.
    EXPECT_EQ(drafts.switchPeer("li", "给李的，改过", "li"), QStringLiteral("给李的，改过"));
    // Sent (the input empty): nothing is kept for him.
    EXPECT_EQ(drafts.switchPeer("li", "", "wang"), QStringLiteral("给王的"));
    // Nothing is left: the returned draft leaves the store, and the empty input for li was not
    // stored.
    EXPECT_EQ(drafts.size(), 0);
    // Only blanks were typed for wang, yet they are stored like any other text; li has nothing
    // kept, so the result is empty.
    EXPECT_EQ(drafts.switchPeer("wang", "  \n", "li"), QString());
    EXPECT_EQ(drafts.take("wang"), QStringLiteral("  \n"));  // blanks typed are the member's
}

TEST(ChatWindowPlaceTest, ThePlaceIsKeptForTheNextWindow) {
    // The place is shared by every window and every test, so the test starts and ends with it
    // forgotten.
    ChatWindowPlace::forget();
    EXPECT_FALSE(ChatWindowPlace::remembered().has_value());
    ChatWindowPlace::remember(QRect(10, 20, 600, 560));
    EXPECT_EQ(ChatWindowPlace::remembered(), QRect(10, 20, 600, 560));
    ChatWindowPlace::forget();
}

TEST(ChatUnsentNoteTest, TheNoteNamesEachContactWithHisCountUntilHisConversationIsShown) {
    const struct {
        const char* what;
        std::function<void(ChatUnsentNote&)> steps;
        QString text;  // empty: the note is hidden
    } cases[] = {
        {"nothing given up", [](ChatUnsentNote&) {}, QString()},
        {"one message", [](ChatUnsentNote& n) { n.add("bob"); },
         QStringLiteral("发给 bob 的 1 条消息未发送")},
        {"two to one contact, one to another",
         [](ChatUnsentNote& n) {
             n.add("bob");
             n.add("ann");
             // Counts add up per contact in the order each was first given: bob 2, then ann 1,
             // though ann came between bob's two.
             n.add("bob");
         },
         QStringLiteral("发给 bob 的 2 条、ann 的 1 条消息未发送")},
        {"one contact's conversation shown",
         [](ChatUnsentNote& n) {
             n.add("bob");
             n.add("ann");
             // seen drops only that contact's count; the others stay.
             n.seen("bob");
         },
         QStringLiteral("发给 ann 的 1 条消息未发送")},
        {"the only contact's conversation shown",
         [](ChatUnsentNote& n) {
             n.add("bob");
             n.seen("bob");
         },
         QString()},
        {"another contact's conversation shown",
         [](ChatUnsentNote& n) {
             n.add("bob");
             n.seen("ann");
         },
         QStringLiteral("发给 bob 的 1 条消息未发送")},
        {"another member's session",
         [](ChatUnsentNote& n) {
             n.add("bob");
             // dismiss drops every count at once.
             n.dismiss();
         },
         QString()},
        {"told again after it was seen",
         [](ChatUnsentNote& n) {
             n.add("bob");
             n.seen("bob");
             // After seen, a new message for that contact counts again from one.
             n.add("bob");
         },
         QStringLiteral("发给 bob 的 1 条消息未发送")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own shown parent, so the note's visibility depends only on the note;
        // the parent deletes the note when the iteration ends.
        QWidget bar;
        auto* note = new ChatUnsentNote(&bar);
        bar.show();
        c.steps(*note);
        EXPECT_EQ(note->text(), c.text);
        EXPECT_EQ(note->isVisible(), !c.text.isEmpty());
    }
}
