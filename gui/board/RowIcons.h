#pragma once

#include <QList>
#include <QPixmap>

// The 16 x 16 icons of the message rows, by index: 0 拼箱, 1 散货, 11 铁路, 12 车聘, 9 飞箱
// (column 0); 7 chat with the poster, 8 own message, 10 posted from the phone app, 5 deal in the
// own views (column 2); 3 not verified, 4 verified, 6 delete in the own views (column 3).
// Drawn here, so the program carries no picture files for them.
class RowIcons {
public:
    static constexpr int kCount = 13;
    static constexpr int kSize = 16;

    static QList<QPixmap> make();
};
