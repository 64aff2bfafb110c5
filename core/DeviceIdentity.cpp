/*
 * Collects what the account requests report about this computer: a device id built from the
 * processor's identification registers, the operating-system text, and form-encoded details of the
 * first disk drive. MachineInfo supplies the raw platform answers. ReadCpuId and QueryDiskInfo
 * turn those answers into text, and the Init methods store the results in osVersion and
 * machineInfo. Identification lines go through writeDeviceLog, so a subclass decides where they
 * are written.
 */
#include "core/DeviceIdentity.h"

#include "core/Constants.h"
#include "core/FormEncoding.h"
#include "core/Log.h"
#include "platform/MachineInfo.h"

namespace {

// Eight upper-case hex digits, zero-padded on the left: 0x1A2B gives "00001A2B".
QByteArray hex8(quint32 value) {
    return QByteArray::number(value, 16).toUpper().rightJustified(8, '0');
}

// The register's four bytes in memory order, so the characters come out as the processor packs
// them.
QByteArray registerText(quint32 value) {
    QByteArray text(reinterpret_cast<const char*>(&value), 4);
    return text;
}

}  // namespace

DeviceIdentity::DeviceIdentity() = default;

DeviceIdentity::~DeviceIdentity() = default;

QByteArray DeviceIdentity::ReadCpuId() {
    const MachineInfo::CpuIdRegisters leaf0 = MachineInfo::cpuid(0, 0);
    // The vendor name is EBX, EDX, ECX in this order, four characters each (little-endian).
    const QByteArray vendor =
        registerText(leaf0.ebx) + registerText(leaf0.edx) + registerText(leaf0.ecx);
    // Only the vendor bytes before the first zero byte are kept, followed by "-".
    const QByteArray vendorText = QByteArray(vendor.constData()) + '-';

    const MachineInfo::CpuIdRegisters leaf1 = MachineInfo::cpuid(1, 0);
    QByteArray id;
    // A processor (or a build) without the instruction answers zeros: no id then.
    if (leaf1.edx != 0 || leaf1.eax != 0)
        id = hex8(leaf1.edx) + hex8(leaf1.eax);

    // Leaf 3 goes only into the CPUID2 log line; the returned id does not use it.
    const MachineInfo::CpuIdRegisters leaf3 = MachineInfo::cpuid(3, 0);
    const QByteArray second = hex8(leaf3.edx) + hex8(leaf3.ecx);

    writeDeviceLog(LogLevel::Debug, "VernderID=" + vendorText);
    writeDeviceLog(LogLevel::Debug, "MyCpuID=" + id);
    writeDeviceLog(LogLevel::Debug, "CPUID1=" + id);
    writeDeviceLog(LogLevel::Debug, "CPUID2=" + second);
    writeDeviceLog(LogLevel::Debug, "ID=" + id);
    return id;
}

QString DeviceIdentity::GetDeviceId() {
    return QString::fromLatin1(ReadCpuId());
}

void DeviceIdentity::InitOsVersion() {
    osVersion = MachineInfo::osVersionText();
}

// Scans inward from both ends past codes below 33: "  ab\n" gives "ab", and a text made only of
// such characters gives an empty one.
QString DeviceIdentity::trimControls(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() < 33)
        ++begin;
    while (end > begin && text[end - 1].unicode() < 33)
        --end;
    return text.mid(begin, end - begin);
}

void DeviceIdentity::QueryDiskInfo(QStringList& list) {
    static const QStringList wanted = {QStringLiteral("SystemName"), QStringLiteral("SerialNumber"),
                                       QStringLiteral("Model")};
    const QList<MachineInfo::DiskProperty> properties = MachineInfo::firstDiskDriveProperties();
    for (const MachineInfo::DiskProperty& property : properties) {
        if (wanted.contains(property.name)) {
            list << FormEncoding::encode(property.name) + QLatin1Char('=') +
                        FormEncoding::encode(trimControls(property.value));
        }
        // Stops once three parts are listed, so later properties are not read.
        if (list.size() == 3)
            break;
    }
}

void DeviceIdentity::InitMachineInfo() {
    QStringList list;
    QueryDiskInfo(list);
    QString info;
    // Each part gets a leading "&", ready to append to a request's parameters; with no disk parts,
    // machineInfo ends up empty.
    for (const QString& entry : list)
        info += QLatin1Char('&') + entry;
    machineInfo = info;
}

void DeviceIdentity::writeDeviceLog(LogLevel level, const QByteArray& text) {
    writeLog(level, Const::kTagMiscUtil, text);
}
