#pragma once

#include <QtGlobal>

class QRandomGenerator;

class FakeService;
class FakeState;

// The message-list operations of the live board, over the messages of FakeState:
//   "/vd/msg/get_sub", "/vd/msg/get_self_msgs"             list pages
//   "/vd/msg/get_new_msgs", "/vd/msg/get_self_new_msgs"    messages newer than a given id
//   "/vd/msg/fast_search", "/vd/msg/search", "/vd/msg/search_self"   keyword searches
//
// Every operation takes a form body with "token" (no token 201, unknown token 203) and answers
// {"status":0,"data":{"count","total","detail":[...]}}; a number that is not an integer, a
// negative offset or a limit below 1 is 204. Rows come newest first (highest id first), each
// with "id", "type", "status", "isauth" (the poster's), "userid", "content", "post_date"
// ("yyyy-MM-dd hh:mm:ss", local time) and "appType". At most 200 rows are returned.
//
// Views: "type" 0 is every kind, 1-4 and 10 that kind. The own-message operations need "userid"
// equal to the token's member (otherwise 205); there "type" 4 selects the member's "飞箱"
// messages (kind 10) and no "type" all of them.
//
// List pages and searches number their rows from the newest message with an id not above
// "maxMsgId" (every message when it is 0), so the rows a client already holds keep their
// places while new messages arrive; "total" counts those rows. "offset" is the first row sent.
//
// New messages: the messages of the view with an id above "startid", the oldest "limit" of them
// (so a client that keeps asking catches up without a gap), sent newest first; "count" is the
// number sent.
//
// Searches: keywords "keys[0]", "keys[1]", ... and "way" (1 any keyword, 2 every keyword),
// compared without letter case with the message text. With way 1 a keyword of 5 to 12 digits
// also finds the members whose phone numbers contain it: their ids are sent as "userIds" and
// their messages count as found. "msg/search" and "msg/fast_search" answer alike.
void installFeedOperations(FakeService& service, FakeState& state);

// A realistic board for the feed: `posters` members (user names "poster1", ..., password
// "pw" + number, mobile numbers in their profiles, some certified, marked boardPoster) and
// `messages` messages in every kind with Chinese freight texts, phone numbers, blank runs and line
// breaks, a few dealt or deleted and some from the phone app, posted over the last `days` days
// (today included), oldest first. The same seed gives the same board.
struct FeedStoreOptions {
    int posters = 200;
    int messages = 30000;
    int days = 5;
    quint32 seed = 20240601;
};
void loadFeedStore(FakeState& state, const FeedStoreOptions& options = {});

// One new message on the live board, as if a poster had just published it: a freight text of a
// random category (拼箱, 散货, 铁路 or 车聘) by one of the generated posters who is not logged in,
// dated now. Returns its id; 0 when there is no such poster (loadFeedStore has not run, or every
// poster is logged in).
qint64 publishLiveMessage(FakeState& state, QRandomGenerator& random);
