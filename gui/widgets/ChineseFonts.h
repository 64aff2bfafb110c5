#pragma once

// Maps the Chinese font names the program uses (宋体, 楷体, 黑体 and their Latin names) to the
// Noto CJK fonts of the system, so "宋体" in a font setting draws Chinese text as a Song face
// and not through whatever fallback the platform picks. Call once after the application object
// exists; later calls change nothing.
class ChineseFonts {
public:
    static void install();
};
