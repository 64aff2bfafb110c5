/*
 * Tests MachineInfo disk properties against a fake /sys/block tree. The tree is built in a
 * temporary folder and handed over with setSysBlockRoot for the life of a FakeSysBlock. Results
 * are turned into ordered name/value string pairs and compared with expected lists. withHost puts
 * SystemName in front of these lists when the host name is non-empty. Further tests inject a fake
 * cpuid source and then restore the real one, and check the layout of the OS version text.
 */
#include "platform/MachineInfo.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using Properties = std::vector<std::pair<std::string, std::string>>;

// Plain std::string pairs let gtest compare whole lists and print both sides on a mismatch.
Properties toProperties(const QList<MachineInfo::DiskProperty>& list) {
    Properties result;
    for (const MachineInfo::DiskProperty& p : list)
        result.emplace_back(p.name.toStdString(), p.value.toStdString());
    return result;
}

// A fake /sys/block: each entry is a relative path under the root and its content; a path
// ending in "/" is a folder.
class FakeSysBlock {
public:
    // The root is a single static setting. The destructor resets it to the default with an empty
    // string, so cases that make a FakeSysBlock inside a loop each start from their own tree.
    FakeSysBlock() { MachineInfo::setSysBlockRoot(root()); }
    ~FakeSysBlock() { MachineInfo::setSysBlockRoot(QString()); }

    QString root() const { return m_dir.path() + "/block"; }

    void add(const QString& relative, const QByteArray& content = {}) {
        const QString path = root() + "/" + relative;
        if (relative.endsWith('/')) {
            QDir().mkpath(path);
            return;
        }
        // Parent folders are made first, because QFile does not create missing folders when
        // opening for write.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(content);
    }

    // A disk whose "device" is a link to a folder elsewhere, as in the real sysfs.
    void addLinkedDisk(const QString& name) {
        const QString target = m_dir.path() + "/devices/" + name;
        QDir().mkpath(target);
        QDir().mkpath(root() + "/" + name);
        // The link target sits outside the block root. Following device therefore has to resolve a
        // real link rather than find a plain folder.
        QFile::link(target, root() + "/" + name + "/device");
    }

    QString devicePath(const QString& name) const { return m_dir.path() + "/devices/" + name; }

private:
    QTemporaryDir m_dir;
};

std::string host() {
    return QSysInfo::machineHostName().toStdString();
}

Properties withHost(Properties rest) {
    // SystemName is expected only when the host has a name, and always first.
    if (!host().empty())
        rest.insert(rest.begin(), {"SystemName", host()});
    return rest;
}

TEST(MachineInfoDisk, ASataDiskGivesItsThreePropertiesRawInOrder) {
    FakeSysBlock sys;
    // Values are expected byte for byte, with leading spaces and trailing newlines kept. The
    // vendor file is present but must not appear in the result.
    sys.add("sda/device/serial", "  WD-WCC4E1234567\n");
    sys.add("sda/device/model", "WDC WD10EZEX-08W \n");
    sys.add("sda/device/vendor", "ATA     \n");
    EXPECT_EQ(
        toProperties(MachineInfo::firstDiskDriveProperties()),
        withHost({{"SerialNumber", "  WD-WCC4E1234567\n"}, {"Model", "WDC WD10EZEX-08W \n"}}));
}

TEST(MachineInfoDisk, TheFirstRealDiskByNameIsTaken) {
    FakeSysBlock sys;
    // Each of these names has both a serial and a model, yet none is expected to be picked.
    for (const char* skipped : {"dm-0", "loop0", "ram0", "sr0", "zram0"}) {
        sys.add(QString::fromLatin1(skipped) + "/device/serial", "SKIPPED");
        sys.add(QString::fromLatin1(skipped) + "/device/model", "SKIPPED");
    }
    sys.add("md0/md/");  // no device: not a drive
    sys.add("md0/serial", "SKIPPED");
    // nvme0n1 sorts before sdb ("n" < "s"), so its values are expected even though sdb is added
    // first.
    sys.add("sdb/device/model", "Second");
    sys.add("nvme0n1/device/serial", "S4EWNX0N");
    sys.add("nvme0n1/device/model", "Samsung SSD 970");
    EXPECT_EQ(toProperties(MachineInfo::firstDiskDriveProperties()),
              withHost({{"SerialNumber", "S4EWNX0N"}, {"Model", "Samsung SSD 970"}}));
}

TEST(MachineInfoDisk, DeviceMayBeALinkAsInSysfs) {
    FakeSysBlock sys;
    sys.addLinkedDisk("vda");
    // This disk has no serial inside device, only one next to it in the disk's own folder, and
    // that one is expected.
    sys.add("vda/serial", "BHYVE-1234");  // virtio keeps the serial beside the device
    EXPECT_EQ(toProperties(MachineInfo::firstDiskDriveProperties()),
              withHost({{"SerialNumber", "BHYVE-1234"}}));
}

TEST(MachineInfoDisk, SerialNumberFallsBackThroughItsSources) {
    struct Case {
        const char* name;
        std::map<QString, QByteArray> files;
        std::string serial;  // empty: left out
    };
    // The header's page code is 0x80 and its length field is 0x0010 = 16. Only the 16 bytes after
    // the header are expected as the serial, not the trailing junk.
    const QByteArray page80 = QByteArray::fromHex("00800010") + "  Z1D2K3L4      " + "junk";
    // The cases fix the order of sources: device/serial, then the disk's own serial, then page 80,
    // then device/wwid, then the disk's own wwid. A blank serial counts as absent.
    const Case cases[] = {
        {"device serial first", {{"sda/device/serial", "DEV"}, {"sda/serial", "BLOCK"}}, "DEV"},
        {"blank serial skipped", {{"sda/device/serial", " \n"}, {"sda/serial", "BLOCK"}}, "BLOCK"},
        {"inquiry page",
         {{"sda/device/vpd_pg80", page80}, {"sda/device/wwid", "WWID"}},
         "  Z1D2K3L4      "},
        {"inquiry page of another kind",
         {{"sda/device/vpd_pg80", QByteArray::fromHex("00830004") + "abcd"},
          {"sda/device/wwid", "t10.ATA QEMU"}},
         "t10.ATA QEMU"},
        {"inquiry page too short", {{"sda/device/vpd_pg80", QByteArray::fromHex("0080")}}, ""},
        {"wwid beside the device",
         {{"sda/wwid", "eui.0025388b91b2a5c1\n"}},
         "eui.0025388b91b2a5c1\n"},
        {"nothing", {{"sda/device/model", "M"}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSysBlock sys;
        // Every case gets a device folder, so sda counts as a drive even when a case adds no file
        // under it.
        sys.add("sda/device/");
        for (const auto& [path, content] : c.files)
            sys.add(path, content);
        Properties expected;
        if (!c.serial.empty())
            expected.push_back({"SerialNumber", c.serial});
        // The Model line is expected only in cases that wrote device/model; its content there is
        // always "M".
        if (c.files.count("sda/device/model"))
            expected.push_back({"Model", "M"});
        EXPECT_EQ(toProperties(MachineInfo::firstDiskDriveProperties()), withHost(expected));
    }
}

TEST(MachineInfoDisk, UnreadableOrEmptyFilesAreLeftOut) {
    FakeSysBlock sys;
    // A serial that is a folder cannot be read, and the model is empty. Only the host line is
    // expected.
    sys.add("sda/device/serial/");  // a folder, not a file
    sys.add("sda/device/model", "");
    EXPECT_EQ(toProperties(MachineInfo::firstDiskDriveProperties()), withHost({}));
}

TEST(MachineInfoDisk, NoDiskGivesNothing) {
    {
        FakeSysBlock sys;
        // loop0 is skipped, and sda has no device entry, so no drive is found. The result is then
        // expected to be empty, without even SystemName.
        sys.add("loop0/device/serial", "LOOP");
        sys.add("sda/serial", "NO DEVICE");
        EXPECT_TRUE(MachineInfo::firstDiskDriveProperties().isEmpty());
    }
    MachineInfo::setSysBlockRoot(QStringLiteral("/nonexistent/block"));
    EXPECT_TRUE(MachineInfo::firstDiskDriveProperties().isEmpty());
    MachineInfo::setSysBlockRoot(QString());
}

// Any subset of the three names passes, including none, as long as they appear in order. An
// unknown name gives index -1, which fails the comparison because last starts at -1.
TEST(MachineInfoDisk, TheRealSystemAnswersWithKnownNamesOnly) {
    const QList<MachineInfo::DiskProperty> properties = MachineInfo::firstDiskDriveProperties();
    const QStringList order = {"SystemName", "SerialNumber", "Model"};
    int last = -1;
    for (const MachineInfo::DiskProperty& p : properties) {
        const int index = int(order.indexOf(p.name));
        EXPECT_GT(index, last) << p.name.toStdString();
        last = index;
        EXPECT_FALSE(p.value.trimmed().isEmpty());
    }
}

TEST(MachineInfoCpu, AnInjectedProcessorAnswersUntilRemoved) {
    // For leaf 1 with subleaf 0 the fake returns fixed eax and edx. Every call echoes the subleaf
    // into ecx. All other registers are expected to read as zero.
    MachineInfo::setCpuIdSource([](quint32 leaf, quint32 subleaf) {
        MachineInfo::CpuIdRegisters r;
        if (leaf == 1 && subleaf == 0) {
            r.eax = 0x000306A9;
            r.edx = 0xBFEBFBFF;
        }
        r.ecx = subleaf;
        return r;
    });
    const MachineInfo::CpuIdRegisters leaf1 = MachineInfo::cpuid(1, 0);
    EXPECT_EQ(leaf1.eax, 0x000306A9u);
    EXPECT_EQ(leaf1.edx, 0xBFEBFBFFu);
    EXPECT_EQ(MachineInfo::cpuid(3, 7).ecx, 7u);
    EXPECT_EQ(MachineInfo::cpuid(3, 0).eax, 0u);
    // Passing an empty function removes the fake, so the block below reaches the real processor.
    MachineInfo::setCpuIdSource({});

#if defined(__i386__) || defined(__x86_64__)
    // The real processor: leaf 0 names its vendor in EBX, EDX, ECX.
    const MachineInfo::CpuIdRegisters leaf0 = MachineInfo::cpuid(0, 0);
    EXPECT_GE(leaf0.eax, 1u);
    QByteArray vendor;
    for (quint32 reg : {leaf0.ebx, leaf0.edx, leaf0.ecx})
        vendor.append(reinterpret_cast<const char*>(&reg), 4);
    for (char c : vendor)
        EXPECT_TRUE(c >= 0x20 && c < 0x7F) << vendor.toStdString();
    EXPECT_NE(MachineInfo::cpuid(1, 0).eax, 0u);  // family/model/stepping
#endif
}

TEST(MachineInfoOs, TextNamesTheSystemKernelAndWordSize) {
    // The expected form is "<product name> (Kernel <kernel version>, <N>-bit Edition)".
    const QString text = MachineInfo::osVersionText();
    EXPECT_TRUE(text.startsWith(QSysInfo::prettyProductName() + " (Kernel " +
                                QSysInfo::kernelVersion() + ", "))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith("-bit Edition)")) << text.toStdString();
#if defined(__x86_64__) || defined(__aarch64__)
    EXPECT_TRUE(text.endsWith("64-bit Edition)")) << text.toStdString();
#endif
}

}  // namespace
