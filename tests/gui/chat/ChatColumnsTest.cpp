// The chat window's columns with the history open, in the room of every screen a member has: the
// history reads well and the conversation keeps what its controls need, as far as the room allows,
// and the window never gets wider than the room.
#include "gui/chat/ChatColumns.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(ChatColumnsTest, TheHistoryFindsRoomBesideTheConversation) {
    const struct {
        const char* what;
        int room;
        int least;  // what the conversation's controls need
        ChatColumns expected;
    } cases[] = {
        {"a wide screen: both at their designed widths", 1270, 300, {448, 414}},
        {"a laptop at 1.5: the history narrower", 847, 300, {448, 270}},
        {"just room for a readable history", 817, 300, {448, 240}},
        {"856 pixels at 1.25: the conversation gives way", 679, 300, {310, 240}},
        {"the conversation's controls need more: the history gets what is left",
         679,
         400,
         {400, 150}},
        {"controls that need more than the designed width keep that", 679, 500, {448, 102}},
        {"a room exactly as wide as the contacts and the conversation's least: nothing left",
         ChatColumns::Contacts + 300,
         300,
         {300, 0}},
        {"no room at all beside the conversation's least", 400, 300, {300, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ChatColumns columns = ChatColumns::withHistory(c.room, c.least);
        EXPECT_EQ(columns.conversation, c.expected.conversation);
        EXPECT_EQ(columns.history, c.expected.history);
    }
}

TEST(ChatColumnsTest, TheWindowStaysWithinTheRoomWhereverTheControlsFit) {
    for (int least = 150; least <= 448; least += 37) {
        for (int room = ChatColumns::Contacts + least; room <= 2000; room += 7) {
            const ChatColumns columns = ChatColumns::withHistory(room, least);
            ASSERT_LE(columns.total(), room) << "room " << room << ", least " << least;
            ASSERT_GE(columns.conversation, least) << "room " << room;
            ASSERT_GE(columns.history,
                      std::min(ChatColumns::ReadableHistory, room - ChatColumns::Contacts - least))
                << "room " << room << ", least " << least;
            ASSERT_LE(columns.history, ChatColumns::History);
        }
    }
    EXPECT_EQ(ChatColumns::withoutHistory().total(), ChatColumns::Contacts + 448);
}

}  // namespace
