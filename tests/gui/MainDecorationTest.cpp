/*
 * Exercises the main window's decoration through MainWindowFixture: text-advert rotation and link
 * opening, the banner picture and its on-disk cache, queued push notices, restored and maximized
 * geometry, toolbar layout and painted grounds, the caption line, menus and the about box. Most
 * tests add a member, seed the fake service through env->state(), open the window and log in, then
 * use waitFor because replies arrive asynchronously. AdvertRotation, AdvertCache and ToolbarLayout
 * are also called directly, with no window. Opened links are read back from the fixture's
 * openedUrls, and message boxes from BoxRecorder.
 */
#include "core/GlobalValUtil.h"
#include "core/Messages.h"
#include "gui/DesktopServices.h"
#include "gui/main/AdvertCache.h"
#include "gui/main/AdvertRotation.h"
#include "gui/main/MainAdverts.h"
#include "gui/main/NoticeQueue.h"
#include "gui/main/TFormAbout.h"
#include "gui/main/TfrmNotify.h"
#include "gui/main/ToolbarLayout.h"
#include "gui/widgets/CaptionStrip.h"
#include "gui/widgets/ClickableLabel.h"
#include "gui/widgets/MessageReceiver.h"
#include "platform/HintSound.h"
#include "platform/RegistrySettings.h"
#include "platform/UrlOpener.h"
#include "tests/gui/BoxRecorder.h"
#include "tests/gui/MainWindowFixture.h"
#include "tests/gui/MemberPath.h"
#include "tests/support/TestSupport.h"
#include "webapi/RequestTypes.h"
#include "webapi/WebNormalAdapter.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using TestSupport::waitFor;

namespace {

// The second title carries markup and an ampersand, so a plain-text label can be checked to show
// them literally. The third advert has an empty second text and a non-web link, so clicking it is
// expected to open nothing.
QList<FakeTextAdvert> threeAdverts() {
    return {{1, QStringLiteral("上海—北京 整车零担"), QStringLiteral("上海至北京整车、零担专线"),
             QStringLiteral("www.example.com/a1")},
            {2, QStringLiteral("<b>拼箱</b> & 特价"), QStringLiteral("本周拼箱舱位特价"),
             QStringLiteral("https://example.com/a2")},
            {3, QStringLiteral("冷链专线"), QString(), QStringLiteral("javascript:alert(1)")}};
}

// Empty subclass that gives the TEST_F macros a fixture name; all setup and teardown come from
// MainWindowFixture.
class MainDecorationTest : public MainWindowFixture {};

TEST_F(MainDecorationTest, TextAdvertsRotateAsPlainTextAndOpenOnlyWebLinks) {
    addMember(QStringLiteral("alice"), QStringLiteral("pw-alice"));
    env->state().setTextAdverts(threeAdverts(), QStringLiteral("example.com/top"));
    openWindow();
    loginAs(QStringLiteral("alice"), QStringLiteral("pw-alice"));
    // The advert list arrives with the login reply, so the test waits until all three are in the
    // rotation before checking the timer.
    ASSERT_TRUE(
        waitFor([this] { return window->adverts()->advertRotation().adverts().size() == 3; }));
    EXPECT_TRUE(window->adverts()->advertTimer().isActive());
    // Five seconds per advert.
    EXPECT_EQ(window->adverts()->advertTimer().interval(), 5000);

    QLabel* bar = window->adverts()->pnlButtomAdvContent;
    // Plain text keeps the second advert's markup and ampersand from being rendered as rich text.
    EXPECT_EQ(bar->textFormat(), Qt::PlainText);
    // The first advert is shown as soon as the list arrives, before any tick.
    EXPECT_EQ(bar->text(), QStringLiteral("上海—北京 整车零担"));
    saveScreenshot(window.get(), QStringLiteral("main-window"));

    // Each tick shows the next one: 1, 2, 3, 1.
    const QStringList expected = {QStringLiteral("<b>拼箱</b> & 特价"), QStringLiteral("冷链专线"),
                                  QStringLiteral("上海—北京 整车零担")};
    for (const QString& text : expected) {
        // Calling the tick directly, rather than waiting for the timer, keeps the sequence
        // deterministic.
        window->adverts()->advertTick();
        EXPECT_EQ(bar->text(), text);
    }

    // Clicks: a bare address takes "http://", a web address stays, anything else is refused.
    window->adverts()->openCurrentAdvert();
    window->adverts()->advertTick();
    window->adverts()->openCurrentAdvert();
    window->adverts()->advertTick();
    window->adverts()->openCurrentAdvert();
    window->adverts()->openBannerLink();
    // Three URLs from four clicks shows that the third advert's link recorded nothing.
    ASSERT_EQ(openedUrls.size(), 3);
    EXPECT_EQ(openedUrls[0], QUrl(QStringLiteral("http://www.example.com/a1")));
    EXPECT_EQ(openedUrls[1], QUrl(QStringLiteral("https://example.com/a2")));
    EXPECT_EQ(openedUrls[2], QUrl(QStringLiteral("http://example.com/top")));

    // Hovering pauses the rotation; leaving resumes it.
    emit window->adverts()->pnlButtomAdvContent->entered();
    EXPECT_FALSE(window->adverts()->advertTimer().isActive());
    emit window->adverts()->pnlButtomAdvContent->left();
    EXPECT_TRUE(window->adverts()->advertTimer().isActive());
}

// A text advert clicked on a machine without a browser (the offscreen platform opens no link) is
// not a silent click: the member is told that no browser could be opened, and given the address.
TEST_F(MainDecorationTest, AnAdvertClickedWithoutABrowserSaysSo) {
    addMember(QStringLiteral("alice"), QStringLiteral("pw-alice"));
    env->state().setTextAdverts(threeAdverts(), QStringLiteral("example.com/top"));
    openWindow();
    loginAs(QStringLiteral("alice"), QStringLiteral("pw-alice"));
    ASSERT_TRUE(
        waitFor([this] { return window->adverts()->advertRotation().adverts().size() == 3; }));
    // The link opener the program installs; boxes are still recorded.
    installDesktopServices();
    BoxRecorder::install();
    HintSound::setPlayer({});
    // Resets the opener to empty when the test exits, including when a failing ASSERT returns
    // early.
    const auto restore = qScopeGuard([] { UrlOpener::setOpener({}); });

    const struct {
        QLabel* label;
        const char* address;
    } clicks[] = {{window->adverts()->pnlButtomAdvContent, "http://www.example.com/a1"},
                  {window->adverts()->img1, "http://example.com/top"}};
    for (const auto& click : clicks) {
        SCOPED_TRACE(click.address);
        BoxRecorder::clear();
        // A real mouse click, so the label's own click handling is exercised rather than a direct
        // call.
        QTest::mouseClick(click.label, Qt::LeftButton);
        ASSERT_TRUE(BoxRecorder::waitForBoxes(1));
        const MessageBoxRequest box = BoxRecorder::boxes().constFirst().request;
        EXPECT_TRUE(box.text.contains(QStringLiteral("未能打开浏览器"))) << box.text.toStdString();
        EXPECT_TRUE(box.text.contains(QLatin1String(click.address))) << box.text.toStdString();
        // Only the icon bits of the flags are compared, so button flags in the same field do not
        // affect the check.
        EXPECT_EQ(box.flags & MessageBoxService::IconMask, MessageBoxService::Warning);
        // The recorder notes the thread each box was raised on; this warning must come from the UI
        // thread.
        EXPECT_TRUE(BoxRecorder::boxes().constFirst().onUiThread);
    }
}

TEST_F(MainDecorationTest, ALaterLoginsAdvertsReplaceTheEarlierOnes) {
    addMember(QStringLiteral("alice"), QStringLiteral("pw-alice"));
    addMember(QStringLiteral("dave"), QStringLiteral("pw-dave"));
    env->state().setTextAdverts(threeAdverts(), QString());
    openWindow();
    loginAs(QStringLiteral("alice"), QStringLiteral("pw-alice"));
    ASSERT_TRUE(
        waitFor([this] { return window->adverts()->advertRotation().adverts().size() == 3; }));
    // Re-reads the rotation on every call, so the wait below sees the list once the second login's
    // reply replaces it.
    const auto ids = [this] {
        QList<qint32> shown;
        for (const TAdver_Tag2& advert : window->adverts()->advertRotation().adverts())
            shown.append(advert.id);
        return shown;
    };

    // Another member logs in from the menu; the service now offers two other adverts.
    env->state().setTextAdverts({{21, QStringLiteral("成都—重庆 冷链"), QString(), QString()},
                                 {22, QStringLiteral("广州 拼箱特价"), QString(), QString()}},
                                QString());
    // Logging out through the menu action follows the same path as a member choosing it.
    window->menus().acLogout->trigger();
    loginAs(QStringLiteral("dave"), QStringLiteral("pw-dave"));
    // Waits only until the ids change from alice's. The exact comparison next proves the list was
    // replaced: appending would give 1, 2, 3, 21, 22.
    ASSERT_TRUE(waitFor([&] { return ids() != QList<qint32>{1, 2, 3}; }));
    EXPECT_EQ(ids(), (QList<qint32>{21, 22}));
    // Three ticks over two adverts wrap around at least once, and every shown text must belong to
    // the new list.
    for (int i = 0; i < 3; ++i) {
        window->adverts()->advertTick();
        EXPECT_TRUE(
            window->adverts()->pnlButtomAdvContent->text() == QStringLiteral("成都—重庆 冷链") ||
            window->adverts()->pnlButtomAdvContent->text() == QStringLiteral("广州 拼箱特价"))
            << window->adverts()->pnlButtomAdvContent->text().toStdString();
    }
}

TEST_F(MainDecorationTest, RotationKeepsOneAdvertAndWaitsForAnyAtAll) {
    AdvertRotation rotation;
    // An empty rotation yields no advert rather than failing.
    EXPECT_FALSE(rotation.tick().has_value());
    rotation.setAdverts({{7, QStringLiteral("唯一"), QString(), QString()}});
    // With a single advert, every tick returns that same advert again.
    for (int i = 0; i < 3; ++i) {
        const auto shown = rotation.tick();
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(shown->id, 7);
    }
    // Both the literal text "NULL" and an empty string are expected to give no link at all.
    EXPECT_TRUE(AdvertRotation::linkFor(QStringLiteral("NULL")).isEmpty());
    EXPECT_TRUE(AdvertRotation::linkFor(QString()).isEmpty());
}

TEST_F(MainDecorationTest, TheBannerAnimatesTheDownloadedPicture) {
    addMember(QStringLiteral("alice"), QStringLiteral("pw-alice"));
    env->state().loadSampleOffers();
    openWindow();
    loginAs(QStringLiteral("alice"), QStringLiteral("pw-alice"));
    // The banner label gets a movie only after the picture has downloaded, hence the wait.
    ASSERT_TRUE(waitFor([this] { return window->adverts()->img1->movie() != nullptr; }));
    EXPECT_TRUE(window->adverts()->img1->movie()->isValid());
    EXPECT_EQ(window->adverts()->img1->movie()->state(), QMovie::Running);
    // The saved picture's path must lie inside the advert cache folder.
    const QString path = QString::fromUtf8(GlobalValUtil::instance()->mGifAdvertPath.get());
    EXPECT_TRUE(path.startsWith(AdvertCache::folder()));
}

// The advert cache emptied, and the path of picture n in it.
QString emptyAdvertCache() {
    // Removes adgif_1 through adgif_MaxNumber only; removing a file that is absent simply fails,
    // so a partly filled cache is fine.
    const QString folder = AdvertCache::folder();
    for (int n = 1; n <= AdvertCache::MaxNumber; ++n)
        QFile::remove(QDir(folder).filePath(QStringLiteral("adgif_%1.gif").arg(n)));
    return folder;
}

// Builds the same adgif_<n>.gif name that emptyAdvertCache removes.
QString cachedPicture(int n) {
    return QDir(AdvertCache::folder()).filePath(QStringLiteral("adgif_%1.gif").arg(n));
}

// Opening WriteOnly truncates any earlier file, so each call leaves exactly the given content.
void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(content), content.size());
}

// A missing or unreadable file reads as an empty array, so later comparisons fail instead of
// erroring.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(MainDecorationTest, ShortOrUnreadableCachedPicturesAreNotOffered) {
    env->state().loadSampleOffers();
    const QByteArray picture = env->state().gifAdvert().content;
    // The sample picture must exceed MinUsableSize, or files 5 and 6 below would not count as
    // usable.
    ASSERT_GT(picture.size(), AdvertCache::MinUsableSize);
    const QString folder = emptyAdvertCache();
    ASSERT_FALSE(folder.isEmpty());
    // Files 2 and 3 are expected to be too short; the test requires check to delete them.
    writeFile(cachedPicture(2), QByteArray(10, 'g'));
    writeFile(cachedPicture(3), QByteArray(100, 'g'));
    // Long enough, but not a picture: passed over and kept for a whole download to replace.
    writeFile(cachedPicture(4), QByteArray(picture.size(), 'g'));
    writeFile(cachedPicture(5), picture);
    writeFile(cachedPicture(6), picture);
    // Trace: 1 is absent, 2 and 3 are too short and removed, 4 is long but not a picture and is
    // kept, and 5 is whole, so 5 is found and 6 is left alone.
    const AdvertCache::Found found = AdvertCache::check(folder);
    EXPECT_EQ(found.number, 5);
    EXPECT_EQ(found.path.toStdString(), cachedPicture(5).toStdString());
    EXPECT_FALSE(QFile::exists(cachedPicture(2)));
    EXPECT_FALSE(QFile::exists(cachedPicture(3)));
    EXPECT_EQ(readFile(cachedPicture(4)), QByteArray(picture.size(), 'g'));
    EXPECT_TRUE(QFile::exists(cachedPicture(6)));
}

TEST_F(MainDecorationTest, ACachedPictureThatIsNotWholeIsFetchedAgain) {
    addMember(QStringLiteral("alice"), QStringLiteral("pw-alice"));
    // The cached picture bears the service's number, but is damaged; the first frames of a cut
    // picture still decode, and a zeroed tail keeps the size the service states.
    using Damage = QByteArray (*)(const QByteArray& picture);
    const struct {
        const char* name;
        Damage damage;
        bool whole;  // the new download arrives whole
    } cases[] = {
        {"bytes that are no picture", [](const QByteArray& p) { return QByteArray(p.size(), 'g'); },
         true},
        {"cut to its first 3000 bytes", [](const QByteArray& p) { return p.left(3000); }, true},
        {"cut to its first 8000 bytes", [](const QByteArray& p) { return p.left(8000); }, true},
        {"its tail zeroed",
         [](const QByteArray& p) {
             // Keeps the first half and pads with zeros to the original length; for a 10001-byte
             // picture that is 5000 bytes plus 5001 zeros.
             return p.left(p.size() / 2) + QByteArray(p.size() - p.size() / 2, '\0');
         },
         true},
        {"its last bytes zeroed",
         [](const QByteArray& p) { return p.left(p.size() - 3) + QByteArray(3, '\0'); }, true},
        {"bytes that are no picture, the new download breaks off",
         [](const QByteArray& p) { return QByteArray(p.size(), 'g'); }, false},
    };
    // Each case reloads the offers, empties the cache, writes the damaged file, opens a fresh
    // window and closes it at the end, so no state carries over.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env->state().loadSampleOffers();  // picture number 1, "adgif_1.gif"
        FakeOfferedFile advert = env->state().gifAdvert();
        const QByteArray picture = advert.content;
        if (!c.whole) {
            // The reply states 100 bytes more than are sent, so this download is incomplete.
            advert.sizeInReply = picture.size() + 100;  // the bytes end before the size said
            env->state().setGifAdvert(advert);
        }
        emptyAdvertCache();
        const QByteArray damaged = c.damage(picture);
        writeFile(cachedPicture(1), damaged);
        // Clearing requests means waitForRequests counts only this case's fetch.
        env->service().clearRequests();

        openWindow();
        loginAs(QStringLiteral("alice"), QStringLiteral("pw-alice"));
        // One request for picture 1 shows the damaged cached copy was not accepted as it stood.
        ASSERT_TRUE(waitForRequests("/files/advert/1", 1));
        if (c.whole) {
            ASSERT_TRUE(waitFor([this] { return window->adverts()->img1->movie() != nullptr; }));
            EXPECT_TRUE(window->adverts()->img1->movie()->isValid());
            // A whole download replaces the damaged file byte for byte.
            EXPECT_EQ(readFile(cachedPicture(1)), picture);
        } else {
            // Once the adapter is no longer busy with the request, the broken download has ended.
            // The damaged file must then remain, and no movie is shown.
            ASSERT_TRUE(
                waitFor([this] { return !window->normalAdapter()->isBusy(REQ_GET_GIF_ADVERT); }));
            EXPECT_EQ(readFile(cachedPicture(1)), damaged);
            EXPECT_EQ(window->adverts()->img1->movie(), nullptr);
        }
        // Closing lets the next case open a window that starts from the cache it prepares.
        closeWindow();
    }
}

TEST_F(MainDecorationTest, NoticesQueueSoNoneIsLost) {
    openWindow();
    // The window must be exposed, because a notice for a hidden window is dropped (see the end of
    // this test).
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QStringList texts = {QStringLiteral("系统公告一：A&B 公司 <b>不加粗</b>"),
                               QStringLiteral("系统公告二"), QStringLiteral("系统公告三")};
    // Pushed notices arrive as window messages with the text as their payload.
    for (const QString& text : texts)
        Messages::sendWindow(window->receiver()->handle(), MSG_PUSH_NOTIFY, 0, 0, text);
    ASSERT_TRUE(waitFor([this] { return window->notices()->current() != nullptr; }));
    ASSERT_TRUE(waitFor([this] { return window->notices()->pending().size() == 2; }));

    for (const QString& text : texts) {
        TfrmNotify* notice = window->notices()->current();
        ASSERT_NE(notice, nullptr);
        EXPECT_EQ(notice->lblContent->text(), text);
        // Plain text keeps the first notice's markup and ampersand literal.
        EXPECT_EQ(notice->lblContent->textFormat(), Qt::PlainText);
        EXPECT_EQ(notice->windowTitle(), QStringLiteral("Tovan系统公告"));
        EXPECT_EQ(notice->size(), QSize(428, 253));
        EXPECT_EQ(notice->tmrNextAndClose.interval(), 6000);
        EXPECT_TRUE(notice->tmrNextAndClose.isActive());
        if (text == texts.first())
            saveScreenshot(notice, QStringLiteral("notice"));
        // Restarting the close timer at one millisecond makes it fire on the next event-loop pass.
        // The wait then sees the next pending notice become current.
        notice->tmrNextAndClose.start(1);  // as if the six seconds had passed
        ASSERT_TRUE(waitFor([&] { return window->notices()->current() != notice; }));
    }
    // After three notices the queue is empty and nothing is current.
    EXPECT_EQ(window->notices()->current(), nullptr);

    // A notice for a hidden window is dropped.
    window->hide();
    // On a hidden window the notice is neither shown nor queued.
    window->ShowNotice(QStringLiteral("看不到"));
    EXPECT_EQ(window->notices()->current(), nullptr);
    EXPECT_TRUE(window->notices()->pending().isEmpty());
}

TEST_F(MainDecorationTest, NoticeSitsInTheBottomRightCornerOfTheScreen) {
    TfrmNotify notice(QStringLiteral("公告"));
    notice.present();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The frame's bottom-right corner must match the available geometry's corner, which excludes
    // any area the screen reserves.
    EXPECT_EQ(notice.frameGeometry().bottomRight(), area.bottomRight());
    // Stops the close timer before the stack-allocated notice goes out of scope.
    notice.tmrNextAndClose.stop();
}

// A geometry saved on another screen (taller, wider, or placed further down) never leaves the
// window's lower edge, and the status bar along it, below the screen's usable area.
TEST_F(MainDecorationTest, ARestoredGeometryStaysInsideTheScreen) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Each rectangle breaks a different edge. For example, "taller" is the area's height plus 300,
    // so starting 30 below the top it overshoots the bottom by 330.
    const struct {
        const char* name;
        QRect saved;
    } cases[] = {
        {"taller than the screen",
         QRect(area.left() + 20, area.top() + 30, area.width() - 40, area.height() + 300)},
        {"below the lower edge",
         QRect(area.left() + 30, area.bottom() - 150, area.width() - 60, area.height() - 100)},
        {"past the right and lower edges",
         QRect(area.right() - 100, area.bottom() - 100, area.width() - 50, area.height() - 50)},
        {"wider and taller",
         QRect(area.left() - 40, area.top(), area.width() + 500, area.height() + 500)},
    };
    // The geometry a window saved elsewhere (another screen, another resolution).
    const auto saveGeometry = [](const QRect& saved) {
        // A throwaway widget's saveGeometry produces the same format the window restores; it is
        // stored base64-encoded under the key the window reads.
        QWidget elsewhere;
        elsewhere.setGeometry(saved);
        RegistrySettings::setValue(QStringLiteral("Window/MainGeometry"),
                                   elsewhere.saveGeometry().toBase64());
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        saveGeometry(c.saved);
        // showStartUp is the start path that reads the saved geometry, so each case builds a new
        // window.
        makeWindow();
        window->showStartUp();
        ASSERT_TRUE(MemberPath::showAndActivate(window.get()));
        // A window manager frames the window after it is shown: its frame may come later.
        EXPECT_TRUE(waitFor([&] { return area.contains(window->frameGeometry()); }))
            << window->frameGeometry().top() << "," << window->frameGeometry().bottom();
        // The status bar's rectangle in screen coordinates: its origin mapped to global, plus its
        // size.
        const QRect bar(window->pnlStatusBar->mapToGlobal(QPoint(0, 0)),
                        window->pnlStatusBar->size());
        EXPECT_TRUE(area.contains(bar)) << "status bar " << bar.top() << " to " << bar.bottom()
                                        << ", screen to " << area.bottom();
        closeWindow();
    }

    // A geometry that fits is kept as it was.
    const QRect fits(area.left() + 10, area.top() + 40, area.width() - 30, area.height() - 80);
    saveGeometry(fits);
    makeWindow();
    window->showStartUp();
    ASSERT_TRUE(MemberPath::showAndActivate(window.get()));
    // The fitting rectangle leaves 10 pixels on the left, 20 on the right and 40 at top and
    // bottom, and must come back unchanged.
    EXPECT_EQ(window->geometry(), fits);
}

// On a first start (no saved geometry) the window opens maximized; what the restore button gives
// back keeps the whole frame, caption line included, on the screen.
TEST_F(MainDecorationTest, RestoringTheFirstMaximizedWindowKeepsItsFrameOnTheScreen) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    makeWindow();
    window->showStartUp();
    ASSERT_TRUE(MemberPath::showAndActivate(window.get()));
    // This test relies on no geometry being saved, so the first start opens maximized.
    ASSERT_TRUE(window->isMaximized());
    // The frame's restore button, as the window manager carries it out.
    window->windowHandle()->setWindowState(Qt::WindowNoState);
    ASSERT_TRUE(waitFor([&] { return !window->isMaximized(); }));
    EXPECT_TRUE(waitFor([&] { return area.contains(window->frameGeometry()); }))
        << "frame " << window->frameGeometry().left() << "," << window->frameGeometry().top()
        << " to " << window->frameGeometry().right() << "," << window->frameGeometry().bottom()
        << ", screen to " << area.right() << "," << area.bottom();
}

// A window made narrow (a size saved and restored, or dragged) never squeezes the toolbar: no
// control covers another or runs out of its panel, so the search box shows its whole width and
// every button its whole caption.
TEST_F(MainDecorationTest, TheToolbarStaysWholeInANarrowWindow) {
    openWindow();
    // A screen narrower than the toolbar leaves it no room, whatever the window does.
    const int screenWidth = QGuiApplication::primaryScreen()->availableGeometry().width();
    // The 16 pixels leave room for the window frame. If even that does not fit, the test is
    // skipped rather than failed.
    if (window->toolbar()->minimumSizeHint().width() > screenWidth - 16)
        GTEST_SKIP() << "a screen of " << screenWidth
                     << " pixels is narrower than the toolbar; ctest gives this program one of "
                        "1280 x 800";
    // The window may keep a larger minimum width than 640, so the wait only requires it to be
    // narrower than 1280.
    window->resize(640, 600);
    ASSERT_TRUE(waitFor([&] { return window->width() < 1280; }));
    // Lets pending layout passes run, so the positions checked below are settled.
    QCoreApplication::processEvents();
    // The toolbar's panels, then the controls of each, left to right.
    QList<QWidget*> parents = {window->toolbar()};
    for (QWidget* panel : window->toolbar()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        parents.append(panel);
    for (QWidget* parent : parents) {
        QList<QWidget*> row;
        for (QWidget* control : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // Hidden controls take no room, so they are left out of the overlap checks.
            if (control->isVisibleTo(window.get()))
                row.append(control);
        }
        // Sorting by x makes neighbours in the list neighbours on screen, so only adjacent pairs
        // need checking.
        std::sort(row.begin(), row.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
        for (qsizetype i = 0; i < row.size(); ++i) {
            const QWidget* control = row[i];
            SCOPED_TRACE(control->objectName().toStdString());
            EXPECT_TRUE(parent->rect().contains(control->geometry()))
                << "at " << control->x() << " to " << control->geometry().right() << ", "
                << parent->objectName().toStdString() << " to " << parent->width() - 1;
            if (i + 1 < row.size()) {
                // right() is the last pixel a control covers, so a strictly smaller value than the
                // next control's x means the two do not overlap.
                EXPECT_LT(control->geometry().right(), row[i + 1]->x())
                    << "covered by " << row[i + 1]->objectName().toStdString();
            }
        }
    }
}

TEST_F(MainDecorationTest, TheToolbarAndTheStatusBarPaintTheirOwnGround) {
    openWindow();
    QCoreApplication::processEvents();
    // The style sheet's grounds and the toolbar's top border, left of the first control.
    const struct {
        QWidget* panel;
        int y;
        QColor colour;
    } cases[] = {
        {window->toolbar(), 0, QColor(0xc3, 0xcf, 0xe0)},
        {window->toolbar(), window->toolbar()->height() / 2, QColor(0xe4, 0xeb, 0xf5)},
        {window->pnlStatusBar, window->pnlStatusBar->height() / 2, QColor(0xdd, 0xe5, 0xf0)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.panel->objectName().toStdString() + " at " + std::to_string(c.y));
        const QImage image = c.panel->grab().toImage();
        // The grab is made at the device pixel ratio, so logical coordinates are scaled before
        // reading a pixel.
        const qreal ratio = image.devicePixelRatio();
        // Comparing #rrggbb names ignores alpha and colour-spec differences and prints readable
        // values on failure.
        EXPECT_EQ(QColor(image.pixel(int(1 * ratio), int(c.y * ratio))).name().toStdString(),
                  c.colour.name().toStdString());
    }
}

TEST_F(MainDecorationTest, ToolbarFitsTheScreenWidth) {
    // For each screen width: whether the designed layout applies, and otherwise the font size,
    // caption style, search box width and category gap to use.
    struct Case {
        int width;
        bool designed;
        int fontSize;
        bool shortCaptions;
        int boxWidth;
        int categoryGap;
    } cases[] = {{800, false, 8, true, 149, 22},
                 {1024, false, 10, false, 152, 22},
                 {1152, false, 11, false, 249, 40},
                 {1280, true, 0, false, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const ToolbarLayout layout = ToolbarLayout::forScreenWidth(c.width);
        EXPECT_EQ(layout.designed, c.designed);
        EXPECT_EQ(layout.fontSize, c.fontSize);
        EXPECT_EQ(layout.shortCaptions, c.shortCaptions);
        EXPECT_EQ(layout.boxWidth, c.boxWidth);
        EXPECT_EQ(layout.categoryGap, c.categoryGap);
    }
    // The first two captions are expected in their shortened form; the third is expected
    // unchanged.
    EXPECT_EQ(ToolbarLayout::shortCaption(QStringLiteral("全部信息")), QStringLiteral("全 部"));
    EXPECT_EQ(ToolbarLayout::shortCaption(QStringLiteral("铁路信息")), QStringLiteral("铁 路"));
    EXPECT_EQ(ToolbarLayout::shortCaption(QStringLiteral("查询用户")), QStringLiteral("查询用户"));
}

TEST_F(MainDecorationTest, CaptionLineMenusAndUnbuiltDialogs) {
    openWindow();
    // The caption text must begin with the program's name and version.
    EXPECT_TRUE(window->captionStrip->text().startsWith(QStringLiteral("Tovan v1.0.0")));
    EXPECT_EQ(window->captionStrip->textColor(), QColor(Qt::blue));
    EXPECT_TRUE(window->captionStrip->captionFont().bold());
    // Entries whose windows other areas build stay disabled until those are installed; the
    // window's own are enabled.
    for (QAction* action : {window->menus().acSelfInfo, window->menus().acPublish})
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
    // Logout stays hidden until a member logs in.
    EXPECT_FALSE(window->menus().acLogout->isVisible());
    for (QAction* action :
         {window->menus().acSettings, window->menus().acKeyManage, window->menus().acAbout})
        EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
    window->menus().acAbout->trigger();
    // FormAbout is set while the about box exists, and the later wait expects it to return to null
    // once the box is accepted.
    ASSERT_TRUE(waitFor([] { return FormAbout && FormAbout->isVisible(); }));
    EXPECT_EQ(FormAbout->lblVersion->text(), QStringLiteral("1.0.0.0"));
    saveScreenshot(FormAbout, QStringLiteral("about"));
    FormAbout->accept();
    EXPECT_TRUE(waitFor([] { return FormAbout == nullptr; }));
}

// The about box sits at half the main window's width less 50 and half its height less 100 from
// the main window's top left corner: over the main window wherever it stands.
TEST_F(MainDecorationTest, TheAboutBoxOpensOverTheMainWindow) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    openWindow();
    // As narrow as the window goes, lower down and higher up the screen.
    const int width = window->minimumWidth();
    const struct {
        QRect main;
    } cases[] = {
        {QRect(area.left() + 4, area.top() + 160, width, 560)},
        {QRect(area.left() + 2, area.top() + 30, width, 700)},
    };
    for (const auto& c : cases) {
        window->setGeometry(c.main);
        ASSERT_TRUE(waitFor([&] { return window->geometry() == c.main; }));
        window->menus().acAbout->trigger();
        ASSERT_TRUE(waitFor([] { return FormAbout && FormAbout->isVisible(); }));
        // The offset is measured from the main window's frame. For a frame of 800 by 560 the box's
        // top left would be at (350, 180) from it.
        const QRect main = window->frameGeometry();
        const QPoint expected =
            main.topLeft() + QPoint(main.width() / 2 - 50, main.height() / 2 - 100);
        EXPECT_TRUE(waitFor([&] { return FormAbout->frameGeometry().topLeft() == expected; }))
            << "at " << FormAbout->frameGeometry().x() << "," << FormAbout->frameGeometry().y()
            << ", expected " << expected.x() << "," << expected.y();
        // The box's top-left corner must lie inside the main window's frame in each case.
        EXPECT_TRUE(main.contains(FormAbout->frameGeometry().topLeft()));
        FormAbout->accept();
        ASSERT_TRUE(waitFor([] { return FormAbout == nullptr; }));
    }
}

}  // namespace
