#pragma once

#include "webapi/postinfo2_tag.h"

#include <QList>

#include <memory>

class BufQueue;
class GlobalValUtil;
class WebdataAdapter;

// Realistic message rows for the board's tests and screenshots: freight offers between Chinese
// cities with cargo, vehicles and phone numbers, of every type, some certified, some dealt or
// deleted, some the member's own.
class SampleRows {
public:
    static constexpr qint32 kOwnUserId = 4242;

    // Row `index` of a list of sample messages (the same index gives the same row).
    static postinfo2_tag row(qint32 index);
    // Fills `view` with the rows from `topRow` on, as a page answer would (at most its size).
    static void fillView(BufQueue& view, qint32 topRow, qint32 count);
    // A feed engine on `globals` whose threads don't run, with kOwnUserId logged in.
    static std::unique_ptr<WebdataAdapter> quietAdapter(GlobalValUtil& globals);
};
