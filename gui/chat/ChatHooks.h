#pragma once

// Fills the hooks through which the main window starts and stops the chat thread and the board
// opens a chat with a message's poster. Called once at start-up, before the main window exists.
void installChatHooks();
