/*
 * Tests DeviceIdentity against a fake processor and a fake disk tree. MachineInfo's CPUID source
 * and block-device root are replaced in each test and cleared in TearDown. GetDeviceId gives
 * sixteen hex digits, leaf 1's EDX then EAX. Each call writes five debug lines through
 * writeDeviceLog, which RecordingIdentity keeps in memory. InitMachineInfo and QueryDiskInfo build
 * "&Name=value" text from the host name and the disk's serial and model, with values
 * percent-encoded. trimControls strips codes below 33 at the ends.
 */
#include "core/DeviceIdentity.h"

#include "core/Log.h"
#include "platform/MachineInfo.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace {

class RecordingIdentity : public DeviceIdentity {
public:
    QList<QPair<LogLevel, QByteArray>> lines;

protected:
    void writeDeviceLog(LogLevel level, const QByteArray& text) override {
        lines.append({level, text});
    }
};

// A processor given as a table of leaf -> registers; leaves not in the table answer zeros.
class DeviceIdentityTest : public ::testing::Test {
protected:
    void useProcessor(std::map<quint32, MachineInfo::CpuIdRegisters> leaves) {
        // The lambda copies the table, so it stays valid after useProcessor returns. The sub-leaf
        // argument is ignored.
        MachineInfo::setCpuIdSource([leaves](quint32 leaf, quint32) {
            const auto it = leaves.find(leaf);
            return it != leaves.end() ? it->second : MachineInfo::CpuIdRegisters{};
        });
    }
    void TearDown() override {
        // Both hooks are cleared so the next test does not see this test's fake.
        // RealProcessorGivesAStableId relies on this.
        MachineInfo::setCpuIdSource({});
        MachineInfo::setSysBlockRoot({});
    }

    static quint32 fourChars(const char* text) {
        quint32 value = 0;
        // memcpy keeps the memory order, so on x86 the first character lands in the lowest byte,
        // as in a real vendor register.
        memcpy(&value, text, 4);
        return value;
    }

    // "GenuineIntel": EBX "Genu", EDX "ineI", ECX "ntel".
    MachineInfo::CpuIdRegisters intelLeaf0() const {
        // The fields are EAX, EBX, ECX, EDX, which is why "ntel" comes before "ineI".
        return {0x0D, fourChars("Genu"), fourChars("ntel"), fourChars("ineI")};
    }
};

TEST_F(DeviceIdentityTest, DeviceIdFromLeafOneWithItsLogLines) {
    useProcessor({{0, intelLeaf0()},
                  {1, {0x000306A9, 0x01100800, 0x7FBAE3FF, 0xBFEBFBFF}},
                  {3, {0, 0, 0x12, 0xAB}}});
    RecordingIdentity identity;
    // EDX 0xBFEBFBFF followed by EAX 0x000306A9 gives "BFEBFBFF000306A9".
    EXPECT_EQ(identity.GetDeviceId(), QStringLiteral("BFEBFBFF000306A9"));

    // The CPUID2 line is leaf 3's EDX 0xAB then its ECX 0x12, each padded to eight digits. The
    // vendor line ends in "-".
    const QList<QPair<LogLevel, QByteArray>> expected = {
        {LogLevel::Debug, "VernderID=GenuineIntel-"}, {LogLevel::Debug, "MyCpuID=BFEBFBFF000306A9"},
        {LogLevel::Debug, "CPUID1=BFEBFBFF000306A9"}, {LogLevel::Debug, "CPUID2=000000AB00000012"},
        {LogLevel::Debug, "ID=BFEBFBFF000306A9"},
    };
    EXPECT_EQ(identity.lines, expected);

    // The same text on every call, and five more lines each time.
    EXPECT_EQ(identity.GetDeviceId(), QStringLiteral("BFEBFBFF000306A9"));
    EXPECT_EQ(identity.lines.size(), 10);
    EXPECT_EQ(identity.lines.mid(5), expected);
}

TEST_F(DeviceIdentityTest, RegistersAreEightUpperCaseDigitsWithLeadingZeros) {
    struct Case {
        quint32 edx;
        quint32 eax;
        const char* id;
    };
    const Case cases[] = {
        {0xBFEBFBFF, 0x000306A9, "BFEBFBFF000306A9"}, {0x178BFBFF, 0x00A20F12, "178BFBFF00A20F12"},
        {0x00000001, 0x00000000, "0000000100000000"}, {0x00000000, 0x0000000F, "000000000000000F"},
        {0xFFFFFFFF, 0xFFFFFFFF, "FFFFFFFFFFFFFFFF"},
    };
    for (const Case& c : cases) {
        useProcessor({{0, intelLeaf0()}, {1, {c.eax, 0, 0, c.edx}}});
        RecordingIdentity identity;
        // Leading zeros are kept: EDX 0 and EAX 0xF give eight zeros, then "0000000F".
        EXPECT_EQ(identity.ReadCpuId(), QByteArray(c.id));
    }
}

TEST_F(DeviceIdentityTest, NoIdentificationGivesAnEmptyId) {
    // Every leaf answers zeros, so there is no vendor. The id is empty, not sixteen zeros, and all
    // five log lines are still written.
    useProcessor({});
    RecordingIdentity identity;
    EXPECT_TRUE(identity.GetDeviceId().isEmpty());
    ASSERT_EQ(identity.lines.size(), 5);
    EXPECT_EQ(identity.lines[0].second, QByteArray("VernderID=-"));
    EXPECT_EQ(identity.lines[4].second, QByteArray("ID="));
}

// Only stability is checked on the real processor, plus the shape when an id exists, because a
// machine may give none.
TEST_F(DeviceIdentityTest, RealProcessorGivesAStableId) {
    RecordingIdentity identity;
    const QString first = identity.GetDeviceId();
    EXPECT_EQ(identity.GetDeviceId(), first);
    if (!first.isEmpty()) {
        EXPECT_EQ(first.size(), 16);
        EXPECT_EQ(first, first.toUpper());
    }
}

class MachineInfoTextTest : public DeviceIdentityTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        // Each fake disk is a directory under this root with device/serial and device/model files.
        MachineInfo::setSysBlockRoot(m_root.path());
    }

    void addDisk(const QString& name, const QByteArray& serial, const QByteArray& model) {
        const QString device = m_root.path() + "/" + name + "/device";
        ASSERT_TRUE(QDir().mkpath(device));
        // A null QByteArray means the file is left out entirely, unlike an empty one.
        if (!serial.isNull())
            write(device + "/serial", serial);
        if (!model.isNull())
            write(device + "/model", model);
    }

    static void write(const QString& path, const QByteArray& content) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QTemporaryDir m_root;
};

TEST_F(MachineInfoTextTest, ThreePartsTrimmedAndEncoded) {
    // Only sda's values are expected, so sdb is not used. Whitespace and the newline are trimmed
    // from the serial, trailing spaces from the model, and inner spaces become %20.
    addDisk("sda", "  \t S3Z9NB0K123456\n", "Samsung SSD 860 EVO 500GB               \n");
    addDisk("sdb", "OTHER", "Other");
    RecordingIdentity identity;
    identity.InitMachineInfo();

    const QString host = QSysInfo::machineHostName();
    ASSERT_FALSE(host.isEmpty());
    EXPECT_EQ(identity.machineInfo, "&SystemName=" + host +
                                        "&SerialNumber=S3Z9NB0K123456"
                                        "&Model=Samsung%20SSD%20860%20EVO%20500GB");
}

TEST_F(MachineInfoTextTest, ValuesCannotAddParameters) {
    addDisk("nvme0n1", "A&B=C", "M&token=x");
    RecordingIdentity identity;
    QStringList parts;
    // Three parts are expected, given without a leading '&'. Encoding '&' as %26 and '=' as %3D
    // keeps a value from starting a new parameter.
    identity.QueryDiskInfo(parts);
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[1], QStringLiteral("SerialNumber=A%26B%3DC"));
    EXPECT_EQ(parts[2], QStringLiteral("Model=M%26token%3Dx"));
}

TEST_F(MachineInfoTextTest, MissingPropertiesAreLeftOut) {
    // With no serial file, the whole SerialNumber part is missing and not empty.
    addDisk("vda", QByteArray(), "QEMU HARDDISK");
    RecordingIdentity identity;
    identity.InitMachineInfo();
    EXPECT_EQ(identity.machineInfo,
              "&SystemName=" + QSysInfo::machineHostName() + "&Model=QEMU%20HARDDISK");
}

TEST_F(MachineInfoTextTest, NoDiskGivesAnEmptyText) {
    RecordingIdentity identity;
    identity.InitMachineInfo();
    // Without any disk the text is empty, even though the host name is known.
    EXPECT_TRUE(identity.machineInfo.isEmpty());
}

TEST(DeviceIdentityTrimTest, RemovesCodesBelow33AtBothEnds) {
    // Codes 0 to 32 are removed only at the ends. The inner space stays, and so do U+3000 and '!'
    // (33), being above 32.
    const std::pair<QString, QString> cases[] = {
        {"  abc  ", "abc"},
        {"\t\r\n\x01"
         "abc\x1f",
         "abc"},
        {"a b", "a b"},
        {"   ", ""},
        {"", ""},
        {QString::fromUtf8("\u3000x\u3000"), QString::fromUtf8("\u3000x\u3000")},
        {"!x!", "!x!"},
    };
    for (const auto& [text, trimmed] : cases)
        EXPECT_EQ(DeviceIdentity::trimControls(text), trimmed) << text.toStdString();
}

}  // namespace
