/*
 * Defines the suite-wide statics: the shared prosody server, its start error, and the account-name
 * counter.
 */
#include "tests/gui/chat/ChatWindowFixture.h"

// Null until SetUpTestSuite creates it; SetUp fails each test if it is missing or not running.
ProsodyServer* ChatWindowTest::s_server = nullptr;
QString ChatWindowTest::s_error;
// account() pre-increments this, so the first account made in a run gets suffix 1.
int ChatWindowTest::s_seq = 0;
