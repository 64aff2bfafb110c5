#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>

// Facts about the computer that the account requests send: processor identification registers,
// the first disk drive's properties and an operating-system text.
class MachineInfo {
public:
    struct CpuIdRegisters {
        quint32 eax = 0;
        quint32 ebx = 0;
        quint32 ecx = 0;
        quint32 edx = 0;
    };
    using CpuIdSource = std::function<CpuIdRegisters(quint32 leaf, quint32 subleaf)>;

    // The processor's CPUID answer for (leaf, subleaf); all zero on a processor without the
    // instruction. Safe from any thread.
    static CpuIdRegisters cpuid(quint32 leaf, quint32 subleaf);
    // Replaces the processor for tests; an empty function restores the real instruction.
    static void setCpuIdSource(CpuIdSource source);

    struct DiskProperty {
        QString name;
        QString value;
    };

    // Of the first real disk under /sys/block (by name; loop, ram, zram, dm- and sr devices and
    // entries without a "device" link are skipped), in this order: "SystemName" (the host
    // name), "SerialNumber", "Model". Values are raw file text (the caller trims). A property
    // with no readable text is left out; no disk gives an empty list.
    static QList<DiskProperty> firstDiskDriveProperties();
    // The folder that stands for /sys/block (for tests); empty restores it.
    static void setSysBlockRoot(const QString& root);

    // E.g. "Debian GNU/Linux 12 (bookworm) (Kernel 6.1.0-18-amd64, 64-bit Edition)".
    static QString osVersionText();
};
