#pragma once

namespace gloox {
class ChatStateFilter;
class MessageEventFilter;
class MessageSession;
}  // namespace gloox

namespace mxp {

// One entry of the client's session table. It only refers to the session and its filters: the
// library client owns the session and the session its filters.
struct MxUserSession {
    gloox::MessageSession* session = nullptr;
    gloox::MessageEventFilter* eventFilter = nullptr;
    gloox::ChatStateFilter* chatStateFilter = nullptr;
    int status = 0;
};

}  // namespace mxp
