#pragma once

// Fills the main window's hooks for the windows of this folder: the publish dialog and the
// message detail dialog (for the main window's copy of the selected row). Called once at
// start-up, before the main window is made.
void installPublishHooks();
