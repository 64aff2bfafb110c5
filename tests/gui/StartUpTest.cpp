#include "core/MiscUtil.h"
#include "gui/DesktopServices.h"
#include "gui/DiskProblemText.h"
#include "gui/main/ShutdownSignals.h"
#include "gui/main/StartUp.h"
#include "platform/MessageBoxService.h"
#include "platform/RegistrySettings.h"
#include "platform/SingleInstanceLock.h"
#include "tests/gui/BoxRecorder.h"
#include "tests/gui/MemberPath.h"
#include "tests/support/TestSupport.h"
#include "tests/webapi/WebapiTestEnvironment.h"
#include "winhttp/THTTP.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontInfo>
#include <QLabel>
#include <QMessageBox>
#include <QScopeGuard>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Boxes answered with a chosen button, recorded.
class StartUpTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(WebapiTestEnvironment::get().ok());
        util = MiscUtil::instance();
        util->consentAsked = false;
        util->haveRegUserWritten = false;
        RegistrySettings::writeBool(QStringLiteral("HaveRegUser"), false);
        BoxRecorder::install();
    }

    // The requests of the boxes shown so far.
    static QList<MessageBoxRequest> shown() {
        QList<MessageBoxRequest> requests;
        for (const BoxRecorder::Box& box : BoxRecorder::boxes())
            requests.append(box.request);
        return requests;
    }

    MiscUtil* util = nullptr;
};

TEST_F(StartUpTest, ConsentIsAskedUntilAMemberHasLoggedInAfterIt) {
    struct Case {
        int answer;
        const char* what;
    } cases[] = {{MessageBoxService::IdOk, "OK"}, {MessageBoxService::IdCancel, "Cancel"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoxRecorder::clear();
        util->consentAsked = false;
        BoxRecorder::setAnswer(c.answer);
        EXPECT_EQ(StartUp::AskDataCollectionConsent(), c.answer);
        const QList<MessageBoxRequest> boxes = shown();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].caption, QStringLiteral("温馨提示："));
        EXPECT_EQ(boxes[0].flags, MessageBoxService::OkCancel | MessageBoxService::Question);
        EXPECT_TRUE(
            boxes[0].text.startsWith(QStringLiteral("重要提示，请在选择之前认真阅读！\n\n")));
        EXPECT_TRUE(boxes[0].text.endsWith(QStringLiteral("您同意Tovan软件的上述采集行为吗?\n")));
        EXPECT_TRUE(util->consentAsked);
    }
    // Consent alone sets nothing: the box comes back at the next start.
    EXPECT_FALSE(util->ReadHaveRegUser());

    // The login after consent writes the flag; from then on there is no box.
    util->WriteHaveRegUser();
    BoxRecorder::clear();
    util->consentAsked = false;
    EXPECT_EQ(StartUp::AskDataCollectionConsent(), -1);
    EXPECT_EQ(BoxRecorder::count(), 0);
    EXPECT_FALSE(util->consentAsked);
}

// The consent box as a first start shows it: its lines break after "、", "，" and the like, never
// inside a word ("商业/道德", "其他账/号"), as every sentence of it has such places to spare.
TEST_F(StartUpTest, TheConsentBoxBreaksItsLinesOnlyAtPunctuation) {
    MemberPath::setUpApplication();
    QStringList lines;  // the lines the box shows, as laid out in its label
    QString text;
    MessageBoxService::setSink([&](const MessageBoxRequest& request) {
        const std::unique_ptr<QMessageBox> box(makeMessageBox(request));
        box->show();
        EXPECT_TRUE(TestSupport::waitFor([&] { return box->isVisible(); }));
        QCoreApplication::processEvents();
        const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        EXPECT_NE(label, nullptr);
        if (!label)
            return int(MessageBoxService::IdCancel);
        EXPECT_LE(box->frameGeometry().width(), box->screen()->availableGeometry().width());
        text = request.text;
        QDir().mkpath(QStringLiteral(TOVAN_GUI_SCREENSHOT_DIR));
        box->grab().save(QStringLiteral(TOVAN_GUI_SCREENSHOT_DIR "/consent-box.png"));
        for (const QString& shown : label->text().split(QLatin1Char('\n'))) {
            QTextLayout layout(shown, label->font());
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(label->contentsRect().width());
                lines.append(shown.mid(line.textStart(), line.textLength()).trimmed());
            }
            layout.endLayout();
        }
        return int(MessageBoxService::IdOk);
    });
    const auto restore = qScopeGuard([] { BoxRecorder::install(); });
    EXPECT_EQ(StartUp::AskDataCollectionConsent(), MessageBoxService::IdOk);
    ASSERT_FALSE(lines.isEmpty());
    // Each line found in the text in turn; one that ends inside a paragraph ends at punctuation.
    int brokenInside = 0;
    qsizetype at = 0;
    for (const QString& line : std::as_const(lines)) {
        if (line.isEmpty())
            continue;
        const qsizetype found = text.indexOf(line, at);
        ASSERT_GE(found, 0) << line.toStdString();
        at = found + line.size();
        if (at >= text.size() || text.at(at) == QLatin1Char('\n'))
            continue;
        ++brokenInside;
        const QChar last = line.back();
        EXPECT_TRUE(last.isPunct() || last.isSymbol())
            << "a line ends inside a word: " << line.toStdString() << " / "
            << text.mid(at, 4).toStdString();
    }
    EXPECT_GT(brokenInside, 0) << "the box is narrower than the long sentences";
}

TEST_F(StartUpTest, ASecondInstanceIsRefusedWithTheBoxOfItsName) {
    const QString name = QStringLiteral("tovan-instance-test");
    SingleInstanceLock first(name);
    ASSERT_TRUE(StartUp::CheckSingleInstance(first, false));
    EXPECT_EQ(BoxRecorder::count(), 0);

    for (bool isNew : {false, true}) {
        SCOPED_TRACE(isNew ? "new copy" : "old copy");
        BoxRecorder::clear();
        SingleInstanceLock second(name);
        EXPECT_FALSE(StartUp::CheckSingleInstance(second, isNew));
        const QList<MessageBoxRequest> boxes = shown();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].text, isNew ? QStringLiteral("Tovan新版已经在运行!")
                                       : QStringLiteral("Tovan已经在运行!"));
        EXPECT_EQ(boxes[0].caption, QStringLiteral("提醒"));
        EXPECT_EQ(boxes[0].flags, MessageBoxService::Ok | MessageBoxService::Warning);
    }

    // Once the first copy has ended, a new start runs.
    first.unlock();
    BoxRecorder::clear();
    SingleInstanceLock third(name);
    EXPECT_TRUE(StartUp::CheckSingleInstance(third, false));
    EXPECT_EQ(BoxRecorder::count(), 0);
}

// A data folder that cannot hold the lock file (read-only, full, or not to be made) is told as
// what it is, with the folder, not as a copy already running.
TEST_F(StartUpTest, ADataFolderThatCannotBeWrittenIsToldAsSuch) {
    QFile inTheWay(TestSupport::tempRoot() + "/data-in-the-way");
    ASSERT_TRUE(inTheWay.open(QIODevice::WriteOnly));
    inTheWay.close();
    const QByteArray before = qgetenv("XDG_DATA_HOME");
    const auto restore = qScopeGuard([&] { qputenv("XDG_DATA_HOME", before); });
    qputenv("XDG_DATA_HOME", QFile::encodeName(inTheWay.fileName()));

    SingleInstanceLock lock(QStringLiteral("tovan-folder-test"));
    EXPECT_FALSE(StartUp::CheckSingleInstance(lock, false));
    const QList<MessageBoxRequest> boxes = shown();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text,
              QStringLiteral("Tovan无法启动：数据文件夹不能写入（文件夹无法创建）。\n文件夹：") +
                  inTheWay.fileName() +
                  QStringLiteral("/dorimel\n请腾出磁盘空间或检查该文件夹后再启动Tovan。"));
    EXPECT_EQ(boxes[0].caption, QStringLiteral("提醒"));
    EXPECT_EQ(boxes[0].flags, MessageBoxService::Ok | MessageBoxService::Warning);
}

// Each reason in the member's words, inside the box's sentence.
TEST(DiskProblemTextTest, EachReasonIsSaid) {
    const struct {
        FolderProblem::Kind kind;
        const char16_t* reason;
    } cases[] = {
        {FolderProblem::CannotMake, u"文件夹无法创建"},
        {FolderProblem::ReadOnlyDisk, u"所在磁盘是只读的"},
        {FolderProblem::NoPermission, u"没有写入权限"},
        {FolderProblem::DiskFull, u"磁盘已满"},
        {FolderProblem::Unknown, u"无法在其中写入文件"},
    };
    for (const auto& c : cases) {
        const QString reason = QString::fromUtf16(c.reason);
        SCOPED_TRACE(reason.toStdString());
        EXPECT_EQ(DiskProblemText::reason(c.kind), reason);
        const QString text = DiskProblemText::cannotStart(QStringLiteral("/x/dorimel"), c.kind);
        EXPECT_TRUE(text.contains(u'（' + reason + u'）')) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("/x/dorimel"))) << text.toStdString();
    }
}

// A CA file in the settings that holds no certificate is not silently dropped: the member is
// told which file, and a usable one (or none) says nothing.
TEST_F(StartUpTest, AnUnusableCaFileIsToldToTheMember) {
    const QString before = THTTP::extraCaFile();
    const QString notACertificate = TestSupport::tempRoot() + "/not-a-certificate.pem";
    QFile file(notACertificate);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("-----BEGIN NOTHING-----\n");
    file.close();
    struct Case {
        QString caFile;
        bool told;
    };
    const Case cases[] = {{QString(), false},
                          {TestSupport::certPath("ca.crt"), false},
                          {notACertificate, true},
                          {TestSupport::tempRoot() + "/missing.pem", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caFile.toStdString());
        const QString text = StartUp::useCaFile(c.caFile);
        EXPECT_EQ(!text.isEmpty(), c.told);
        if (c.told) {
            EXPECT_TRUE(text.contains(c.caFile)) << text.toStdString();
        }
    }
    THTTP::setExtraCaFile(before);
}

// The box of a second copy is the first thing a start may show: it is drawn in the program's
// fonts, as every later box is. In a process of its own, so the application is as a start has
// it, before anything set its look.
TEST(SecondCopyBoxTest, IsDrawnInTheProgramsFonts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString name = QStringLiteral("tovan-font-test");
    EXPECT_EXIT(
        {
            SingleInstanceLock first(name);
            if (!first.tryLock())
                std::_Exit(3);
            QString family;
            MessageBoxService::setSink([&](const MessageBoxRequest& request) {
                const std::unique_ptr<QMessageBox> box(makeMessageBox(request));
                box->ensurePolished();
                for (QLabel* label : box->findChildren<QLabel*>()) {
                    if (label->text() == request.text) {
                        label->ensurePolished();
                        family = QFontInfo(label->font()).family();
                    }
                }
                return int(MessageBoxService::IdOk);
            });
            SingleInstanceLock second(name);
            const bool started = StartUp::startFirstCopy(*qApp, second, false);
            std::fprintf(stderr, "the box's font: %s\n", qPrintable(family));
            std::_Exit(!started && family.startsWith(QLatin1String("Noto Sans CJK")) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "the box's font: Noto Sans CJK");
}

TEST_F(StartUpTest, StopSignalsArriveOnTheUiThread) {
    ShutdownSignals stops;
    ASSERT_TRUE(stops.isActive());
    QSignalSpy spy(&stops, &ShutdownSignals::stopRequested);
    const int signalNumbers[] = {SIGTERM, SIGINT, SIGHUP};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(::raise(signalNumbers[i]), 0);
        ASSERT_TRUE(TestSupport::waitFor([&] { return spy.count() == i + 1; }));
        EXPECT_EQ(spy.at(i).at(0).toInt(), signalNumbers[i]);
    }
}

TEST_F(StartUpTest, SongKaiAndHeiAreThreeFaces) {
    StartUp::installFontSubstitutions();
    const struct {
        QStringList names;   // the Chinese name and its Latin name
        const char* family;  // what the family drawn is called
    } faces[] = {
        {{QStringLiteral(u"宋体"), QStringLiteral("SimSun")}, "Noto Serif CJK"},
        {{QStringLiteral(u"楷体"), QStringLiteral("KaiTi")}, "AR PL UKai"},
        {{QStringLiteral(u"黑体"), QStringLiteral("SimHei")}, "Noto Sans CJK"},
    };
    QSet<QString> families;
    for (const auto& face : faces) {
        for (const QString& name : face.names) {
            SCOPED_TRACE(name.toStdString());
            const QString family = QFontInfo(QFont(name, 12)).family();
            EXPECT_TRUE(family.startsWith(QLatin1String(face.family))) << family.toStdString();
            families.insert(family);
        }
    }
    EXPECT_EQ(families.size(), 3) << QStringList(families.values()).join(", ").toStdString();
}

}  // namespace
