#pragma once

#include "gui/publish/PublishSession.h"

class QObject;
class WebNormalAdapter;

// Fills the main window's hooks for the windows of this folder: the publish dialog and the
// message detail dialog (for the main window's copy of the selected row). Called once at
// start-up, before the main window is made.
void installPublishHooks();

// The member's publish session for the dispatcher, made on first use as a child of `owner` (the
// window that owns the dispatcher). Every publish dialog of the run shares it, so a publication
// is checked to its end however often the dialog is closed and opened. `options` apply when the
// session is made.
PublishSession& publishSessionFor(WebNormalAdapter& adapter, QObject* owner,
                                  const PublishSession::Options& options = {});
