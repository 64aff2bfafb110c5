#pragma once

#include "webapi/postinfo2_tag.h"

#include <optional>

class BufQueue;

// Fills the main window's hooks for the windows of this folder: the publish dialog and the
// message detail dialog. Called once at start-up, before the main window is made.
void installPublishHooks();

// A copy of the valid row with this id in the view, taken under the view's lock; nothing when
// the view holds no such row. The detail dialog's message when the board hands over only the
// selected row's id.
std::optional<postinfo2_tag> findRowById(const BufQueue& view, qint32 id);
