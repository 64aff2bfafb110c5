#pragma once

#include "platform/MessageBoxService.h"

#include <QList>

// The message-box sink of the window tests: records every box (and on which thread it was
// asked for) and answers with a chosen button, the box's default one unless told otherwise.
class BoxRecorder {
public:
    struct Box {
        MessageBoxRequest request;
        bool onUiThread = false;
    };

    // Installs the recorder as the sink and forgets earlier boxes; answers are reset to default.
    static void install();
    static QList<Box> boxes();
    static int count();
    static void clear();
    // The button every later box answers with; 0 for each box's default.
    static void setAnswer(int result);
    static bool waitForBoxes(int n);
};
