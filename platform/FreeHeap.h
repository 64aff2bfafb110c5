#pragma once

#include <QtGlobal>

// The allocator keeps the pages it was given during start-up's bursts (style sheet, fonts, the
// login's replies) even after they are freed; this hands the free ones back to the system.
class FreeHeap {
public:
    // Returns the free pages at the top of each heap and inside it to the system; the heap in
    // use is untouched. Returns whether the allocator could release anything (false where it
    // cannot tell or has no such call).
    static bool release();
};
