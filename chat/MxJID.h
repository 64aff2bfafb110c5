#pragma once

#include <gloox/jid.h>

namespace mxp {

// The program's XMPP address type.
using MxJID = gloox::JID;

}  // namespace mxp
