#include "core/CoreServices.h"
#include "core/MiscUtil.h"
#include "gui/BoxText.h"
#include "gui/DesktopServices.h"
#include "gui/publish/PublishCheck.h"
#include "platform/DebugOutput.h"
#include "platform/HintSound.h"
#include "tests/gui/MemberPath.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QScreen>
#include <QSoundEffect>
#include <QStringList>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

TEST(DesktopServicesTest, BoxesShowPlainTextWithTheButtonsAndIconOfTheirFlags) {
    const struct {
        int flags;
        QMessageBox::StandardButtons buttons;
        QMessageBox::Icon icon;
    } cases[] = {
        {MessageBoxService::Ok, QMessageBox::Ok, QMessageBox::NoIcon},
        {MessageBoxService::OkCancel | MessageBoxService::Question,
         QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Question},
        {MessageBoxService::YesNo | MessageBoxService::Warning, QMessageBox::Yes | QMessageBox::No,
         QMessageBox::Warning},
        {MessageBoxService::Ok | MessageBoxService::Error, QMessageBox::Ok, QMessageBox::Critical},
        {MessageBoxService::Ok | MessageBoxService::Information, QMessageBox::Ok,
         QMessageBox::Information},
    };
    for (const auto& c : cases) {
        // A service text that looks like markup must stay text.
        const MessageBoxRequest request{QStringLiteral("<b>运价</b> <a href=\"x\">更新</a>"),
                                        QStringLiteral("提示"), c.flags};
        std::unique_ptr<QMessageBox> box(makeMessageBox(request));
        EXPECT_EQ(box->windowTitle(), QStringLiteral("提示"));
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->text(), request.text);
        EXPECT_EQ(box->standardButtons(), c.buttons) << c.flags;
        EXPECT_EQ(box->icon(), c.icon) << c.flags;
    }
}

namespace {

// The widths of the lines a label shows its text in, paragraph by paragraph of `original` (the
// text as asked for: the label may hold it with line breaks of its own).
QList<QList<qreal>> shownLines(const QLabel& label, const QString& original) {
    const int width = label.contentsRect().width();
    QList<QList<qreal>> paragraphs;
    const QStringList shown = label.text().split(QLatin1Char('\n'));
    const auto bare = [](QString text) { return text.remove(QLatin1Char(' ')); };
    int next = 0;
    for (const QString& paragraph : original.split(QLatin1Char('\n'))) {
        QList<qreal> widths;
        QString gathered;
        while (next < shown.size() && bare(gathered) != bare(paragraph)) {
            QTextLayout layout(shown[next++], label.font());
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(width);
                widths.append(line.naturalTextWidth());
            }
            layout.endLayout();
            gathered += shown[next - 1];
        }
        paragraphs.append(widths);
    }
    return paragraphs;
}

}  // namespace

// A box's text as the member sees it: a sentence that does not fit one line is broken into lines
// of about equal width, so no line holds just its last characters (the last line at least half as
// wide as the widest), and the box stays on the screen. The texts: our longest boxes, Chinese and
// mixed with Latin words.
TEST(DesktopServicesTest, NoLineOfABoxHoldsJustTheLastCharacters) {
    MemberPath::setUpApplication();
    const QString texts[] = {
        PublishCheck::boxText(PublishCheck::Outcome::Unconfirmed),
        PublishCheck::boxText(PublishCheck::Outcome::NotPublished),
        PublishCheck::publishAnewQuestion(),
        QStringLiteral("发送失败！！！请检查信息内容是否含有非法字符或文字过多"),
        QStringLiteral(
            "设置未能保存：磁盘已满或没有写入权限，窗口大小和位置在下次启动时会恢复为默认值。"),
        QStringLiteral("The service did not answer in time (HTTP 504 from the gateway); please "
                       "try again in a few minutes."),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        std::unique_ptr<QMessageBox> box(
            makeMessageBox({text, QStringLiteral("提示"),
                            MessageBoxService::Ok | MessageBoxService::Information}));
        box->show();
        ASSERT_TRUE(TestSupport::waitFor([&] { return box->isVisible(); }));
        QCoreApplication::processEvents();
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        for (const QList<qreal>& lines : shownLines(*label, text)) {
            ASSERT_FALSE(lines.isEmpty());
            const qreal widest = *std::max_element(lines.begin(), lines.end());
            EXPECT_GE(lines.last() * 2, widest)
                << lines.size() << " lines, the last " << lines.last() << " of " << widest
                << " pixels: " << label->text().toStdString();
        }
        EXPECT_LE(box->width(), box->screen()->availableGeometry().width());
        box->hide();
    }
}

// Where every break place splits no word (blanks, or "，" between equal runs), the lines are
// evened out: they differ by at most one piece, whichever line is the short one. (A cost that only
// counts the room left, not its square, finds every split into as many lines as good and keeps
// the first: a short first line over full ones.)
TEST(BoxTextTest, LinesAreEvenedOutWhereEveryBreakSplitsNoWord) {
    MemberPath::setUpApplication();
    const QFontMetrics metrics(QApplication::font());
    const struct {
        QString piece;  // repeated, the last one without its trailing separator
        int pieces;
        int perLine;  // how many pieces the room holds
    } cases[] = {
        {QStringLiteral("word "), 10, 7},       // 5 + 5, not 3 + 7
        {QStringLiteral("word "), 13, 10},      // 7 + 6
        {QStringLiteral("word "), 17, 7},       // 6 + 6 + 5
        {QStringLiteral("运价更新，"), 9, 6},   // 5 + 4
        {QStringLiteral("运价更新，"), 11, 4},  // 4 + 4 + 3
    };
    for (const auto& c : cases) {
        const QString text = c.piece.repeated(c.pieces).trimmed();
        SCOPED_TRACE(text.toStdString());
        const QString line = c.piece.repeated(c.perLine).trimmed();
        const int room = metrics.horizontalAdvance(line) + metrics.horizontalAdvance(c.piece) / 2;
        const QStringList lines = BoxText::balanced(text, metrics, room).split(QLatin1Char('\n'));
        const int needed = (c.pieces + c.perLine - 1) / c.perLine;
        ASSERT_EQ(lines.size(), needed);
        QList<qsizetype> counts;
        for (const QString& shown : lines) {
            EXPECT_LE(metrics.horizontalAdvance(shown), room) << shown.toStdString();
            counts.append(shown.count(c.piece.trimmed()));
        }
        const auto [fewest, most] = std::minmax_element(counts.begin(), counts.end());
        EXPECT_LE(*most - *fewest, 1) << "pieces a line: " << ::testing::PrintToString(counts);
    }
}

TEST(DesktopServicesTest, TheChimePlaysTheEmbeddedSoundFromOneEffectOnTheUiThread) {
    installDesktopServices();
    MessageBoxService::setSink({});  // no real boxes in a test
    HintSound::instance().play();
    HintSound::instance().play();
    const auto effects = qApp->findChildren<QSoundEffect*>();
    ASSERT_EQ(effects.size(), 1);
    EXPECT_EQ(effects[0]->source(), HintSound::source());
    EXPECT_EQ(effects[0]->thread(), qApp->thread());
    // The sample loads on a thread of the sound library: let it finish before the test ends.
    EXPECT_TRUE(TestSupport::waitFor([&] {
        const QSoundEffect::Status status = effects[0]->status();
        return status == QSoundEffect::Ready || status == QSoundEffect::Error;
    }));
    HintSound::setPlayer({});
}

namespace {
Q_LOGGING_CATEGORY(lcPulseOutput, "qt.multimedia.pulseaudio.output")
QStringList g_terminal;  // what reached the handler in place before the program's (the terminal)
}  // namespace

TEST(DesktopServicesTest, QtsOwnMessagesGoToTheLogAndTheProgramsCategoryToTheTerminal) {
    CoreOptions core;
    core.dataDir = TestSupport::tempRoot() + QStringLiteral("/qt-messages-data");
    core.exePath = TestSupport::tempRoot() + QStringLiteral("/bin/tovan");
    core.settingsPath = TestSupport::tempRoot() + QStringLiteral("/qt-messages-client.ini");
    CoreServices::create(core);
    MiscUtil* util = MiscUtil::instance();
    const QString log = QString::fromUtf8(util->logDir + '/' + util->MakeLogFileName());

    g_terminal.clear();
    qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { g_terminal << text; });
    installDesktopServices();
    installDesktopServices();  // a second call must not send the messages round in a circle
    MessageBoxService::setSink({});
    HintSound::setPlayer({});
    const qint64 mark = TestSupport::fileEnd(log);

    // What Qt Multimedia says on a machine without a sound server: in Qt's default category ...
    qWarning("PulseAudioService: pa_context_connect() failed");
    qWarning("No audio device detected");
    // ... and in its own categories.
    qCWarning(lcPulseOutput) << "stream error";
    // The program's own category, switched on by a developer, stays on the terminal.
    qCWarning(lcTovan) << "a developer's line";
    qInstallMessageHandler(nullptr);

    EXPECT_EQ(g_terminal, QStringList{QStringLiteral("a developer's line")});
    const QByteArray written = TestSupport::readFrom(log, mark);
    EXPECT_EQ(TestSupport::countLogLines(written, "WARN", "Qt",
                                         "PulseAudioService: pa_context_connect() failed"),
              1)
        << written.constData();
    EXPECT_EQ(TestSupport::countLogLines(written, "WARN", "Qt", "No audio device detected"), 1);
    EXPECT_EQ(TestSupport::countLogLines(written, "WARN", "Qt",
                                         "qt.multimedia.pulseaudio.output: stream error"),
              1);
    EXPECT_FALSE(written.contains("a developer's line"));
}
