#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// Helpers the fuzz targets share: a private set of per-user folders for the process, the split
// of one input into a selector and two texts, and the property check that stops the run.
namespace FuzzSupport {

// Points every per-user folder (XDG_*) at a private temporary folder, once per process.
void usePrivateFolders();

// One input as [selector byte][first text] 0x1E [second text]; without the separator the second
// text is empty and `hasSecond` false.
struct Split {
    quint8 selector = 0;
    QByteArray first;
    QByteArray second;
    bool hasSecond = false;
};
Split split(const uint8_t* data, size_t size);

// A broken promise: prints what was promised and the input's texts, then aborts, which the
// fuzzer reports as a crash with the input saved.
[[noreturn]] void fail(const char* promise, const QByteArray& detail = QByteArray());

}  // namespace FuzzSupport

#define FUZZ_PROMISE(condition, detail)            \
    do {                                           \
        if (!(condition))                          \
            FuzzSupport::fail(#condition, detail); \
    } while (false)
