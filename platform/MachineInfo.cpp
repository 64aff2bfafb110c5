/*
 * Answers CPUID queries and gathers the first real disk's host name, serial and model from sysfs.
 * Both read one mutex-guarded State, which tests can fill with a CPUID function or a different
 * block-device folder. Each call copies that setting under the lock and does its work outside it.
 * A disk serial is looked for in several files in turn, from plain attributes to the SCSI inquiry
 * page and finally the world-wide id. The OS text combines Qt's product name, the kernel version
 * and a bitness judged from the CPU architecture name.
 */
#include "platform/MachineInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <mutex>
#include <optional>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

// Used whenever setSysBlockRoot() left sysBlockRoot empty.
constexpr char kDefaultSysBlockRoot[] = "/sys/block";
// sysfs attributes are tiny; never read more than this from one.
constexpr qint64 kMaxAttributeSize = 4096;

// Shared by cpuid() and firstDiskDriveProperties(). The mutex guards both test overrides.
struct State {
    std::mutex mutex;
    MachineInfo::CpuIdSource cpuIdSource;
    QString sysBlockRoot;
};

// A function-local static is built on its first use, so it is ready whichever caller comes first.
State& state() {
    static State s;
    return s;
}

// Runs the instruction only on x86. On other architectures every register stays 0, which is the
// all-zero answer the header promises.
MachineInfo::CpuIdRegisters realCpuId(quint32 leaf, quint32 subleaf) {
    MachineInfo::CpuIdRegisters r;
#if defined(__i386__) || defined(__x86_64__)
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    __cpuid_count(leaf, subleaf, eax, ebx, ecx, edx);
    r.eax = eax;
    r.ebx = ebx;
    r.ecx = ecx;
    r.edx = edx;
#else
    Q_UNUSED(leaf);
    Q_UNUSED(subleaf);
#endif
    return r;
}

// Skips devices by name prefix: loop devices, RAM disks, compressed RAM swap, device-mapper
// volumes and optical drives (sr).
bool isExcludedDevice(const QString& name) {
    for (const char* prefix : {"loop", "ram", "zram", "dm-", "sr"}) {
        if (name.startsWith(QLatin1String(prefix)))
            return true;
    }
    return false;
}

// The file's text, or nothing when it is missing, unreadable or holds only blanks.
std::optional<QString> readAttribute(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Reads at most 4096 bytes, so an odd file cannot make this allocate much.
    QByteArray data = file.read(kMaxAttributeSize);
    // Stops at the first NUL byte. For example, "ABC\0xyz" becomes "ABC", which is then kept
    // because it is not blank.
    const qsizetype zero = data.indexOf('\0');
    if (zero >= 0)
        data.truncate(zero);
    if (data.trimmed().isEmpty())
        return std::nullopt;
    // Latin-1 maps every byte to one character, so no byte is lost. The text is not trimmed here.
    return QString::fromLatin1(data);
}

// SCSI inquiry page 0x80: a 4-byte header (length big-endian in bytes 2-3), then the serial.
std::optional<QString> readUnitSerialPage(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray page = file.read(kMaxAttributeSize);
    // Byte 1 is the page code. A file too short for the header, or one holding another page, gives
    // nothing.
    if (page.size() < 4 || quint8(page[1]) != 0x80)
        return std::nullopt;
    // For example, bytes 2-3 of 0x00 0x0C give 12, so the serial is bytes 4 to 15. mid() clamps a
    // length that runs past the data.
    const int length = (quint8(page[2]) << 8) | quint8(page[3]);
    QByteArray serial = page.mid(4, length);
    const qsizetype zero = serial.indexOf('\0');
    if (zero >= 0)
        serial.truncate(zero);
    if (serial.trimmed().isEmpty())
        return std::nullopt;
    return QString::fromLatin1(serial);
}

std::optional<QString> diskSerial(const QString& disk) {
    // SATA/SCSI/NVMe put it under the device, virtio beside it; otherwise the inquiry page, and
    // last the world-wide id.
    for (const QString& path : {disk + "/device/serial", disk + "/serial"}) {
        if (std::optional<QString> value = readAttribute(path))
            return value;
    }
    if (std::optional<QString> value = readUnitSerialPage(disk + "/device/vpd_pg80"))
        return value;
    for (const QString& path : {disk + "/device/wwid", disk + "/wwid"}) {
        if (std::optional<QString> value = readAttribute(path))
            return value;
    }
    // None of the five paths held readable text.
    return std::nullopt;
}

}  // namespace

// Copies the function under the lock and calls it outside the lock, so a slow source never holds
// the mutex that setCpuIdSource() needs.
MachineInfo::CpuIdRegisters MachineInfo::cpuid(quint32 leaf, quint32 subleaf) {
    CpuIdSource source;
    {
        State& s = state();
        std::lock_guard lock(s.mutex);
        source = s.cpuIdSource;
    }
    return source ? source(leaf, subleaf) : realCpuId(leaf, subleaf);
}

void MachineInfo::setCpuIdSource(CpuIdSource source) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.cpuIdSource = std::move(source);
}

QList<MachineInfo::DiskProperty> MachineInfo::firstDiskDriveProperties() {
    QString root;
    {
        State& s = state();
        std::lock_guard lock(s.mutex);
        root =
            s.sysBlockRoot.isEmpty() ? QString::fromLatin1(kDefaultSysBlockRoot) : s.sysBlockRoot;
    }

    // Sorted by name, so "nvme0n1" comes before "sda". The first entry that passes the prefix
    // filter and has a device folder is used.
    const QStringList names = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    QString disk;
    for (const QString& name : names) {
        // isDir() follows the "device" symlink, so only entries backed by a device folder count.
        if (!isExcludedDevice(name) && QFileInfo(root + "/" + name + "/device").isDir()) {
            disk = root + "/" + name;
            break;
        }
    }
    if (disk.isEmpty())
        return {};

    QList<DiskProperty> properties;
    // The host name is reported with the disk, but only when Qt returns a non-empty one.
    const QString host = QSysInfo::machineHostName();
    if (!host.isEmpty())
        properties.append({QStringLiteral("SystemName"), host});
    if (std::optional<QString> serial = diskSerial(disk))
        properties.append({QStringLiteral("SerialNumber"), *serial});
    if (std::optional<QString> model = readAttribute(disk + "/device/model"))
        properties.append({QStringLiteral("Model"), *model});
    return properties;
}

void MachineInfo::setSysBlockRoot(const QString& root) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.sysBlockRoot = root;
}

QString MachineInfo::osVersionText() {
    // Any "64" in the architecture name (x86_64, arm64) counts as 64-bit. For example, "i386"
    // gives "32-bit Edition".
    const QString edition = QSysInfo::currentCpuArchitecture().contains(QLatin1String("64"))
                                ? QStringLiteral("64-bit Edition")
                                : QStringLiteral("32-bit Edition");
    return QStringLiteral("%1 (Kernel %2, %3)")
        .arg(QSysInfo::prettyProductName(), QSysInfo::kernelVersion(), edition);
}
