// The board in the main window against the fake service: the first page, paging and live
// scrolling, searching from the bar, the double-click actions, the view switch and the reload
// push, the chat's connection going and coming back (its note in the status bar, the board read
// again), the settings dialog and the keyword manager.
#include "core/GlobalValUtil.h"
#include "core/Messages.h"
#include "core/MiscUtil.h"
#include "gui/DialogHooks.h"
#include "gui/MainWindowLink.h"
#include "gui/board/BoardPage.h"
#include "gui/board/BoardViews.h"
#include "gui/board/SearchPanel.h"
#include "gui/board/TColor.h"
#include "gui/board/TfrmConfig.h"
#include "gui/board/TfrmReSearch.h"
#include "gui/board/TfrmSearchKeyManage.h"
#include "gui/chat/ChatSession.h"
#include "gui/chat/ChatStatusNote.h"
#include "gui/main/MainAdverts.h"
#include "gui/publish/TfrmShowInfo.h"
#include "gui/widgets/ClickableLabel.h"
#include "gui/widgets/DrawGrid.h"
#include "gui/widgets/ElidingLabel.h"
#include "gui/widgets/MessageReceiver.h"
#include "platform/HintSound.h"
#include "platform/MessageRouter.h"
#include "tests/gui/BoxRecorder.h"
#include "tests/gui/MainWindowFixture.h"
#include "tests/gui/MemberPath.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QSplitter>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

using TestSupport::waitFor;

namespace {

const QStringList kCities = {QStringLiteral("上海"), QStringLiteral("北京"),
                             QStringLiteral("广州"), QStringLiteral("成都"),
                             QStringLiteral("武汉"), QStringLiteral("天津")};
const QStringList kCargo = {QStringLiteral("钢材"), QStringLiteral("水泥"), QStringLiteral("家具"),
                            QStringLiteral("Steel"), QStringLiteral("化肥")};

class MainWindowBoardTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        HintSound::setPlayer([this] { ++hints; });
        feedPoll = std::chrono::milliseconds(300);
        GlobalValUtil* state = GlobalValUtil::instance();
        state->mAutoScroll = true;
        state->mListAtTop = true;
        state->mIsSearching = false;
    }
    void TearDown() override {
        MainWindowFixture::TearDown();
        HintSound::setPlayer({});
    }

    // `count` messages, the newest last; message i carries cargo i % 5 between two cities.
    void seed(int count, qint32 userId = 900) {
        const QDateTime now = QDateTime::currentDateTime();
        for (int i = 0; i < count; ++i)
            addMessage(i, userId, now.addSecs(i - count));
    }
    qint64 addMessage(int i, qint32 userId, const QDateTime& when, int status = 0) {
        FakeMessage message;
        message.userId = userId;
        message.type = 1 + i % 4;
        message.status = status;
        message.content = kCities.at(i % kCities.size()) + QStringLiteral("到") +
                          kCities.at((i + 1) % kCities.size()) + QStringLiteral("，") +
                          kCargo.at(i % kCargo.size()) + QStringLiteral(" ") +
                          QString::number(10 + i % 30) +
                          QStringLiteral("吨，求9.6米车，电话1380013") + QString::number(1000 + i);
        message.addTime = when;
        return env->state().addMessage(message);
    }
    int matching(const QString& key) const {
        int n = 0;
        for (const FakeMessage& m : env->state().messages())
            n += m.content.contains(key, Qt::CaseInsensitive);
        return n;
    }

    // Logs in a member (role 3 sees the count labels) and waits for the list's first page. The
    // feed asks for new messages every `refreshSeconds` (the service's default when 0).
    FakeMember* loginAndLoad(int role = 3, int refreshSeconds = 0) {
        FakeMember* member = addMember(QStringLiteral("alice"), QStringLiteral("pw-alice"));
        member->role = role;
        if (refreshSeconds > 0) {
            member->config.insert(QStringLiteral("refreshTime"), refreshSeconds);
            // The feed takes its round from the first member it sees: as in a fresh program,
            // no member of an earlier test is left.
            GlobalValUtil::instance()->mUserInfo.set(userinfo_tag());
        }
        MiscUtil::instance()->consentAsked = true;
        openWindow();
        loginAs(QStringLiteral("alice"), QStringLiteral("pw-alice"));
        const int total = int(env->state().messages().size());
        EXPECT_TRUE(waitFor([&] { return list().RowCount() == total && viewHolds(0); }))
            << "rows " << list().RowCount() << " of " << total;
        return member;
    }

    DrawGrid& list() const { return *window->board()->dgdListMessage; }
    DrawGrid& searchGrid() const { return *window->board()->pnlSearchMessage->dgdSearchMessage; }
    bool viewHolds(int row) const {
        return WebdataAdapter::GetRow(row, window->mDataAdapter->mListView).has_value();
    }
    void clickCell(DrawGrid& grid, int col, int row, bool twice = false) {
        const QPoint centre = grid.CellRect(col, row).center();
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, centre);
        if (twice)
            QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, centre);
    }
    void searchFor(const QString& text, QPushButton* button) {
        window->toolbar()->cboHisSearchList->setEditText(text);
        button->click();
    }
    QPushButton* toolbarButton(const char* name) const {
        return window->findChild<QPushButton*>(QLatin1String(name));
    }
    // Paints both grids once, so the rows have their heights when the screen is grabbed.
    void settle() {
        list().viewport()->repaint();
        searchGrid().viewport()->repaint();
    }
    static int countColour(const QImage& image, const QColor& colour) {
        int count = 0;
        const QRgb wanted = colour.rgb();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += image.pixel(x, y) == wanted;
        return count;
    }

    // What the search panel says about its search failing, beyond the grid's rows; empty when
    // it says nothing.
    QString failureShown() const {
        for (const QLabel* label : window->board()->pnlSearchMessage->findChildren<QLabel*>()) {
            if (label->isVisible() && label->text().contains(QStringLiteral("搜索失败")))
                return label->text();
        }
        return QString();
    }
    // The member clicks into the search box, empties it, types the text key by key (or commits
    // it through an input method) and clicks "搜索".
    void searchByHand(const QString& text, bool throughInputMethod = false) {
        QLineEdit* box = window->toolbar()->cboHisSearchList->lineEdit();
        QTest::mouseClick(box, Qt::LeftButton);
        MemberPath::pressKey(Qt::Key_A, Qt::ControlModifier);
        MemberPath::pressKey(Qt::Key_Delete);
        if (throughInputMethod)
            MemberPath::commitText(text);
        else
            MemberPath::typeText(text);
        QTest::mouseClick(toolbarButton("btnSpeedSearch"), Qt::LeftButton);
    }

    // Waits (bounded) for a condition that other threads make true, without handling this
    // thread's events.
    static bool waitWithoutEvents(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    int hints = 0;
};

TEST_F(MainWindowBoardTest, TheFirstPageFillsTheListAndPagingTellsTheFeed) {
    seed(700);
    loginAndLoad();
    GlobalValUtil* state = GlobalValUtil::instance();
    EXPECT_EQ(window->board()->lblDblClick->text(), QStringLiteral("双击信息可以看到更多资料"));
    EXPECT_GT(list().RowHeight(0), 0) << "row 0 is shown once a member is logged in";
    EXPECT_FALSE(window->board()->lblListCount->isHidden());
    EXPECT_EQ(window->board()->lblListCount->text(), QStringLiteral("共 700 条信息"));
    // Column 1 takes what the icon columns leave.
    EXPECT_EQ(list().ColWidth(1), list().viewport()->width() - 3 * 25 - 4);
    settle();
    saveScreenshot(window.get(), QStringLiteral("main-board-list"));

    // A page down: the count label tells what lies above, the live-scroll state changes and
    // the feed is asked for the rows shown there.
    const int before = requestCount("/vd/msg/get_sub");
    window->board()->btnListGoNextPage->click();
    const int top = list().TopRow();
    EXPECT_GT(top, 0);
    EXPECT_EQ(window->board()->lblListCount->text(), BoardViews::CountLabel(700, top));
    EXPECT_FALSE(window->board()->btnRefreshAagin->isHidden());
    EXPECT_FALSE(state->mListAtTop.load());
    EXPECT_TRUE(window->board()->tmScroll.isActive());
    EXPECT_EQ(window->board()->tmScroll.interval(), 300000);  // the member has no scrollTimeout

    // The last page is fetched from the service and painted from the view.
    window->board()->btnListGoEnd->click();
    EXPECT_EQ(list().TopRow(), list().MaxTopRow());
    EXPECT_TRUE(waitFor([&] { return viewHolds(699); }));
    EXPECT_GT(requestCount("/vd/msg/get_sub"), before);
    EXPECT_TRUE(waitFor([&] { return viewHolds(list().TopRow()); }));

    // "点击自动刷新" goes back to the top at once.
    window->board()->btnRefreshAagin->click();
    EXPECT_EQ(list().TopRow(), 0);
    EXPECT_TRUE(window->board()->btnRefreshAagin->isHidden());
    EXPECT_TRUE(state->mListAtTop.load());
    EXPECT_FALSE(window->board()->tmScroll.isActive());
    EXPECT_TRUE(waitFor([&] { return viewHolds(0); }));
}

// A row is as tall as the lines its text takes: whatever width the member gives the window, the
// lowest line of every text cell holds some of its text, also when the time ends just inside the
// column (its gap would reach past the edge).
TEST_F(MainWindowBoardTest, NoRowIsTallerThanTheLinesItsTextTakes) {
    // Texts of many lengths, so at some width one of them ends just inside the column.
    const QString words = QStringLiteral(
        "乌鲁木齐到广州，整车零担，求13米平板车，电话13800138000，"
        "价格面议，欢迎来电咨询，长期有效");
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < 24; ++i) {
        FakeMessage message;
        message.userId = 900;
        message.type = 1;
        message.content = words.left(18 + i);
        message.addTime = now.addSecs(i - 24);
        env->state().addMessage(message);
    }
    loginAndLoad();
    int lineHeight = 0;
    int tallRows = 0;
    for (int width = 1000; width >= 600; width -= 3) {
        SCOPED_TRACE(width);
        window->resize(width, 800);
        ASSERT_TRUE(
            waitFor([&] { return list().ColWidth(1) == list().viewport()->width() - 3 * 25 - 4; }));
        settle();
        settle();  // heights set by the first paint move the rows below
        const QImage image = list().viewport()->grab().toImage();
        if (lineHeight == 0) {  // the widest window: every row on one line
            lineHeight = list().RowHeight(list().TopRow());
            ASSERT_GT(lineHeight, 0);
        }
        for (int row = list().TopRow(); row < list().TopRow() + list().VisibleRowCount(); ++row) {
            const QRect cell = list().CellRect(1, row);
            const int height = list().RowHeight(row);
            if (height <= lineHeight || cell.bottom() >= image.height())
                continue;
            ++tallRows;
            EXPECT_EQ(height % lineHeight, 0) << "row " << row;
            // The last line's band, inside the cell's frame: text shows as more than one colour.
            const QRect band(cell.left() + 2, cell.top() + height - lineHeight + 2,
                             cell.width() - 4, lineHeight - 4);
            QSet<QRgb> colours;
            for (int y = band.top(); y <= band.bottom(); ++y)
                for (int x = band.left(); x <= band.right(); ++x)
                    colours.insert(image.pixel(x, y));
            EXPECT_GT(colours.size(), 1)
                << "row " << row << " is " << height << " pixels tall, its last line empty";
        }
    }
    EXPECT_GT(tallRows, 0) << "narrow windows wrap some rows";
}

// The rows are drawn taller than the grid's default height and measured only as they are
// painted: one press of "末页" still ends with the list's last message on screen in full.
TEST_F(MainWindowBoardTest, OnePressOfLastPageShowsTheLastMessage) {
    seed(300);
    loginAndLoad();
    settle();
    ASSERT_GT(list().RowHeight(0), list().DefaultRowHeight()) << "rows drawn at the default";

    QTest::mouseClick(window->board()->btnListGoEnd, Qt::LeftButton);
    const int last = list().RowCount() - 1;
    EXPECT_TRUE(waitFor([&] {
        const QRect cell = list().CellRect(1, last);
        return viewHolds(last) && list().RowHeight(last) > list().DefaultRowHeight() &&
               !cell.isEmpty() && cell.bottom() < list().viewport()->height();
    })) << "top row "
        << list().TopRow() << " of " << last;
    EXPECT_EQ(window->board()->lblListCount->text(), BoardViews::CountLabel(300, list().TopRow()));
}

TEST_F(MainWindowBoardTest, LiveScrollingBringsTheListBackOnlyWhileItIsOn) {
    seed(400);
    FakeMember* member = loginAndLoad(1);
    (void)member;
    EXPECT_TRUE(window->board()->lblListCount->isHidden())
        << "only the privileged role sees counts";
    GlobalValUtil* state = GlobalValUtil::instance();
    state->mUserInfo.update([](userinfo_tag& info) { info.scrollTimeout = 1; });

    // Off: scrolling away keeps the list "at the top" for the feed and starts no timer.
    window->toolbar()->chkScroll->setChecked(false);
    EXPECT_FALSE(state->mAutoScroll.load());
    window->board()->btnListGoNextPage->click();
    EXPECT_GT(list().TopRow(), 0);
    EXPECT_TRUE(state->mListAtTop.load());
    EXPECT_FALSE(window->board()->tmScroll.isActive());

    // On again: the timer starts with the member's delay and brings the list back.
    window->toolbar()->chkScroll->setChecked(true);
    EXPECT_TRUE(window->board()->tmScroll.isActive());
    EXPECT_EQ(window->board()->tmScroll.interval(), 1000);
    window->board()->btnListGoNextPage->click();
    EXPECT_FALSE(state->mListAtTop.load());
    ASSERT_TRUE(waitFor([&] { return list().TopRow() == 0; }, std::chrono::seconds(5)));
    EXPECT_TRUE(state->mListAtTop.load());
    EXPECT_FALSE(window->board()->tmScroll.isActive());
}

TEST_F(MainWindowBoardTest, ASearchFromTheBarFillsThePanelHighlightsAndSounds) {
    seed(300);
    loginAndLoad();
    const int expected = matching(QStringLiteral("钢材"));
    ASSERT_GT(expected, 0);

    searchFor(QStringLiteral("  钢材 "), toolbarButton("btnSpeedSearch"));
    SearchPanel* panel = window->board()->pnlSearchMessage;
    EXPECT_FALSE(panel->isHidden());
    EXPECT_TRUE(GlobalValUtil::instance()->mIsSearching.load());
    EXPECT_EQ(panel->lbSearchMsg->text(), QStringLiteral("在【全部信息】中"));
    EXPECT_EQ(panel->lblSearchType->text(), QStringLiteral("【单组搜索】"));
    EXPECT_EQ(panel->lblSearchRight->text(), QStringLiteral("关键字 →【钢材】"));
    EXPECT_EQ(window->toolbar()->cboHisSearchList->itemText(0), QStringLiteral("钢材"));
    EXPECT_EQ(window->toolbar()->cboHisSearchList->currentIndex(), 0);
    ASSERT_TRUE(waitFor([&] {
        return searchGrid().RowCount() == expected &&
               WebdataAdapter::GetRow(0, window->mDataAdapter->mSearchView).has_value();
    })) << searchGrid().RowCount()
        << " of " << expected;
    EXPECT_TRUE(panel->lblSearchCount->text().startsWith(
        QStringLiteral("共 ") + QString::number(expected) + QStringLiteral(" 条信息")));
    EXPECT_EQ(hints, 1);
    const FakeRequest sent = env->service().requestsFor("/vd/msg/fast_search").last();
    EXPECT_EQ(sent.formValues().value(QStringLiteral("way")), QStringLiteral("1"));
    // Both grids keep at least one list row; the panel takes about half.
    EXPECT_GE(list().height(), list().DefaultRowHeight() + 5);
    EXPECT_NEAR(panel->height(), window->board()->height() / 2, 40);

    // The keywords are painted in their colour in the search grid only.
    searchGrid().viewport()->repaint();
    const QImage image = searchGrid().viewport()->grab().toImage();
    const QColor keyword = TColor::toQColor(MiscUtil::instance()->uiConfig.KeyWordColor);
    EXPECT_GT(countColour(image, keyword), 0);
    EXPECT_EQ(countColour(list().viewport()->grab().toImage(), keyword), 0);
    settle();
    saveScreenshot(window.get(), QStringLiteral("main-board-search"));

    // "串搜" with two keywords: every keyword must occur; the sound is off.
    window->menus().acViewSound->setChecked(false);
    searchFor(QStringLiteral("上海,钢材"), toolbarButton("btnAllSearch"));
    EXPECT_EQ(panel->lblSearchType->text(), QStringLiteral("【全组搜索】"));
    int both = 0;
    for (const FakeMessage& m : env->state().messages())
        both += m.content.contains(QStringLiteral("上海")) &&
                m.content.contains(QStringLiteral("钢材"));
    ASSERT_TRUE(waitFor([&] {
        return env->service().requestsFor("/vd/msg/fast_search").size() >= 2 &&
               searchGrid().RowCount() == both;
    }));
    EXPECT_EQ(env->service()
                  .requestsFor("/vd/msg/fast_search")
                  .last()
                  .formValues()
                  .value(QStringLiteral("way")),
              QStringLiteral("2"));
    EXPECT_EQ(hints, 1);
    EXPECT_EQ(window->toolbar()->cboHisSearchList->itemText(0), QStringLiteral("上海,钢材"));

    // Closing the panel ends the search; a late answer changes nothing.
    panel->btnHideSearch->click();
    EXPECT_TRUE(panel->isHidden());
    EXPECT_FALSE(GlobalValUtil::instance()->mIsSearching.load());
}

// The bar above the search results never cuts a character or runs two texts together: at any
// width of the window, down to its least, each label shows its whole text or its start and "…"
// (the whole text then its tooltip), inside its own room and the bar's.
TEST_F(MainWindowBoardTest, TheSearchBarShowsEachTextWholeOrEndingInAnEllipsis) {
    seed(60);
    loginAndLoad();
    searchFor(QStringLiteral("钢材"), toolbarButton("btnSpeedSearch"));
    SearchPanel* panel = window->board()->pnlSearchMessage;
    ASSERT_TRUE(
        waitFor([&] { return panel->lblSearchCount->text().startsWith(QStringLiteral("共 ")); }));
    int elided = 0;
    for (const int width : {1280, 856, 760, 680, 600}) {
        SCOPED_TRACE(width);
        window->resize(width, 640);
        QCoreApplication::processEvents();
        QWidget* bar = panel->pnlSearchBarLeft;
        ASSERT_TRUE(
            waitFor([&] { return bar->width() > 0 && !bar->layout()->geometry().isEmpty(); }));
        QList<QLabel*> labels;
        for (QLabel* label : bar->findChildren<QLabel*>()) {
            if (label->isVisible() && !label->text().isEmpty())
                labels.append(label);
        }
        ASSERT_GE(labels.size(), 4);
        std::sort(labels.begin(), labels.end(),
                  [](QLabel* a, QLabel* b) { return a->x() < b->x(); });
        int right = 0;
        for (QLabel* label : std::as_const(labels)) {
            SCOPED_TRACE(label->text().toStdString());
            auto* eliding = qobject_cast<ElidingLabel*>(label);
            const QString shown = eliding ? eliding->shownText() : label->text();
            EXPECT_TRUE(shown == label->text() || shown.endsWith(QStringLiteral("…")))
                << shown.toStdString();
            EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width())
                << "shown " << shown.toStdString() << " in " << label->width() << " pixels";
            EXPECT_GE(label->x(), right) << "runs into the label before it";
            EXPECT_LE(label->geometry().right(), bar->contentsRect().right());
            right = label->geometry().right() + 1;
            elided += shown != label->text();
        }
        if (width == 600)
            saveScreenshot(window.get(), QStringLiteral("search-bar-600"));
    }
    EXPECT_GT(elided, 0) << "the least window is too narrow for every text of the bar";
    // Resting the mouse on a shortened text shows it whole.
    QLabel* hint = panel->lblMergeHint;
    ASSERT_NE(qobject_cast<ElidingLabel*>(hint), nullptr);
    ASSERT_TRUE(qobject_cast<ElidingLabel*>(hint)->isElided());
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), hint->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(hint, &help);
    EXPECT_TRUE(waitFor([&] { return QToolTip::isVisible(); }));
    EXPECT_EQ(QToolTip::text(), hint->text());
    QToolTip::hideText();
}

TEST_F(MainWindowBoardTest, AFailedSearchSaysSoInsteadOfAnEmptyPanel) {
    seed(40);
    loginAndLoad();
    ASSERT_TRUE(MemberPath::showAndActivate(window.get()));
    SearchPanel* panel = window->board()->pnlSearchMessage;

    FakeReply dropped;
    dropped.closeWithoutReply = true;
    env->service().script("/vd/msg/fast_search", dropped);
    searchByHand(QStringLiteral("钢材"));
    ASSERT_TRUE(waitFor([&] { return !failureShown().isEmpty(); }));
    EXPECT_EQ(failureShown(), QStringLiteral("  搜索失败：网络异常"));
    EXPECT_FALSE(panel->isHidden());
    EXPECT_EQ(searchGrid().RowCount(), 0);
    // Only logged, as for every search: no box interrupts the member.
    EXPECT_TRUE(BoxRecorder::boxes().isEmpty());

    // The next search that is answered shows its rows and no failure.
    const int expected = matching(QStringLiteral("钢材"));
    ASSERT_GT(expected, 0);
    searchByHand(QStringLiteral("钢材"));
    ASSERT_TRUE(waitFor([&] { return searchGrid().RowCount() == expected; }));
    EXPECT_TRUE(failureShown().isEmpty());
}

// A failed search is stated until the service answers that search again: a refresh of the panel
// that finds nothing new takes the note away, and new matches come in under no failure.
TEST_F(MainWindowBoardTest, AFailedSearchIsStatedUntilItsPanelIsAnsweredAgain) {
    seed(40);
    loginAndLoad(3, 1);
    ASSERT_TRUE(MemberPath::showAndActivate(window.get()));
    const QByteArray refresh = "/vd/msg/get_new_msgs";
    FakeReply dropped;
    dropped.closeWithoutReply = true;
    // The refreshes fail as well while the search is dropped, so the note is seen first.
    env->service().script(refresh, dropped, -1);
    env->service().script("/vd/msg/fast_search", dropped);
    searchByHand(QStringLiteral("钢材"));
    ASSERT_TRUE(waitFor([&] { return !failureShown().isEmpty(); }));
    EXPECT_EQ(failureShown(), QStringLiteral("  搜索失败：网络异常"));
    const int failedRefreshes = requestCount(refresh);
    ASSERT_TRUE(waitForRequests(refresh, failedRefreshes + 1));
    QCoreApplication::processEvents();
    EXPECT_EQ(failureShown(), QStringLiteral("  搜索失败：网络异常"));

    // The service answers the panel's refresh, with nothing new.
    env->service().clearScripts();
    ASSERT_TRUE(waitFor([&] { return failureShown().isEmpty(); })) << "the note stays";
    EXPECT_EQ(searchGrid().RowCount(), 0);

    // A later failure of a page of the search is stated again, and new matches take it away.
    env->service().script(refresh, dropped, -1);
    env->service().script("/vd/msg/fast_search", dropped);
    searchByHand(QStringLiteral("钢材"));
    ASSERT_TRUE(waitFor([&] { return !failureShown().isEmpty(); }));
    env->service().clearScripts();
    addMessage(500, 901, QDateTime::currentDateTime());  // cargo 钢材
    ASSERT_TRUE(waitFor([&] { return searchGrid().RowCount() == 1; }));
    ASSERT_TRUE(waitFor([&] { return failureShown().isEmpty(); }));
}

// The search box keeps the history in its list: typing the beginning of an entry and searching
// runs what was typed, key by key or through an input method.
TEST_F(MainWindowBoardTest, TheSearchRunsExactlyWhatWasTyped) {
    seed(40);
    loginAndLoad();
    ASSERT_TRUE(MemberPath::showAndActivate(window.get()));
    searchByHand(QStringLiteral("上海 钢材"));
    ASSERT_EQ(window->toolbar()->cboHisSearchList->itemText(0), QStringLiteral("上海 钢材"));

    for (const bool throughInputMethod : {false, true}) {
        SCOPED_TRACE(throughInputMethod ? "input method" : "keys");
        const int searches = requestCount("/vd/msg/fast_search");
        searchByHand(QStringLiteral("上海"), throughInputMethod);
        EXPECT_EQ(window->board()->pnlSearchMessage->lblSearchRight->text(),
                  QStringLiteral("关键字 →【上海】"));
        ASSERT_TRUE(waitForRequests("/vd/msg/fast_search", searches + 1));
        const QMap<QString, QString> form =
            env->service().requestsFor("/vd/msg/fast_search").last().formValues();
        EXPECT_EQ(form.value(QStringLiteral("keys[0]")), QStringLiteral("上海"));
        EXPECT_FALSE(form.contains(QStringLiteral("keys[1]")));
        EXPECT_EQ(window->toolbar()->cboHisSearchList->itemText(0), QStringLiteral("上海"));
        EXPECT_EQ(window->toolbar()->cboHisSearchList->itemText(1), QStringLiteral("上海 钢材"));
        // The next round types into the box afresh with the entry below the typed one.
        searchByHand(QStringLiteral("上海 钢材"));
    }
}

TEST_F(MainWindowBoardTest, ThePanelKeepsItsShareAndAlwaysLeavesOneListRow) {
    seed(60);
    loginAndLoad();
    searchFor(QStringLiteral("钢材"), toolbarButton("btnSpeedSearch"));
    SearchPanel* panel = window->board()->pnlSearchMessage;
    const int rowRoom = list().DefaultRowHeight() + 5;

    // Maximized: the list keeps one row; pressed again, half and half.
    panel->btnMaxSearch->click();
    EXPECT_EQ(list().height(), rowRoom);
    EXPECT_GT(window->board()->mSearchUiScale, 0.8f);
    panel->btnMaxSearch->click();
    EXPECT_NEAR(panel->height(), window->board()->height() / 2, 4);
    EXPECT_NEAR(window->board()->mSearchUiScale, 0.5f, 0.02f);

    // A share the window cannot give still leaves the list one row, however small it gets.
    window->board()->mSearchUiScale = 0.99f;
    for (const int height : {700, 500, 420}) {
        window->resize(1000, height);
        QCoreApplication::sendPostedEvents();
        EXPECT_GE(list().height(), rowRoom) << height;
    }
    // The member's own split is kept across resizes.
    window->board()->mSearchUiScale = 0.3f;
    window->resize(1200, 760);
    QCoreApplication::sendPostedEvents();
    EXPECT_NEAR(double(panel->height()) / window->board()->height(), 0.3, 0.03);
}

TEST_F(MainWindowBoardTest, TheSearchBarRefusesBadTextsAndDropsPunctuation) {
    seed(20);
    loginAndLoad();
    const int searches = requestCount("/vd/msg/fast_search");
    const struct {
        QString typed;
        QString box;
    } cases[] = {
        {QStringLiteral("   "), QStringLiteral("搜索关键字不能为空")},
        {QStringLiteral("钢材！"), QStringLiteral("关键字只能是汉字、数字、英文字母、逗号、空格")},
        {QStringLiteral("a b c d e f g h i"),
         QStringLiteral("单组关键字最长11个字符，最多8组关键字")},
        {QStringLiteral("abcdefghijkl"), QStringLiteral("单组关键字最长11个字符，最多8组关键字")},
    };
    for (const auto& c : cases) {
        BoxRecorder::clear();
        searchFor(c.typed, toolbarButton("btnSpeedSearch"));
        ASSERT_EQ(BoxRecorder::count(), 1) << c.typed.toStdString();
        EXPECT_EQ(BoxRecorder::boxes().at(0).request.text, c.box);
        EXPECT_EQ(BoxRecorder::boxes().at(0).request.caption, QStringLiteral("提示"));
        EXPECT_TRUE(window->board()->pnlSearchMessage->isHidden());
    }
    EXPECT_TRUE(window->toolbar()->cboHisSearchList->currentText().isEmpty() ||
                window->toolbar()->cboHisSearchList->currentText() == cases[3].typed);
    EXPECT_EQ(window->toolbar()->cboHisSearchList->count(), 0);
    EXPECT_EQ(requestCount("/vd/msg/fast_search"), searches);

    // Typed punctuation never reaches the box; blanks and commas do. The member clicks into the
    // box and types, key by key or through an input method.
    window->toolbar()->cboHisSearchList->setEditText(QString());
    QLineEdit* edit = window->toolbar()->cboHisSearchList->lineEdit();
    QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
    ASSERT_TRUE(waitFor([this] {
        return window->toolbar()->cboHisSearchList->isAncestorOf(MemberPath::focus()) ||
               MemberPath::focus() == window->toolbar()->cboHisSearchList;
    }));
    const struct {
        QString typed;
        bool throughInputMethod;
        QString shown;
    } typing[] = {
        {QStringLiteral("上海!,（北京）- 1."), false, QStringLiteral("上海,北京 1")},
        {QStringLiteral("「钢材」：9.6米？"), false, QStringLiteral("「钢材」96米")},
        {QStringLiteral("（冷链）！"), true, QStringLiteral("冷链")},
        {QStringLiteral("天津，武汉…"), true, QStringLiteral("天津，武汉")},
        {QStringLiteral("“家具”"), true, QStringLiteral("家具”")},
    };
    for (const auto& t : typing) {
        window->toolbar()->cboHisSearchList->setEditText(QString());
        if (t.throughInputMethod)
            MemberPath::commitText(t.typed);
        else
            MemberPath::typeText(t.typed);
        EXPECT_EQ(window->toolbar()->cboHisSearchList->currentText().toStdString(),
                  t.shown.toStdString())
            << t.typed.toStdString();
    }
}

// Enter in the search box does what "搜索" does: a text is searched, an empty one is refused
// with the same box. Both Enter keys.
TEST_F(MainWindowBoardTest, EnterInTheSearchBoxSearchesAsTheButtonDoes) {
    seed(60);
    loginAndLoad();
    QComboBox* searchBox = window->toolbar()->cboHisSearchList;
    const struct {
        Qt::Key key;
        QString typed;
        QString box;  // the refusal, empty when the search runs
    } cases[] = {
        {Qt::Key_Return, QStringLiteral("   "), QStringLiteral("搜索关键字不能为空")},
        {Qt::Key_Return, QStringLiteral("钢材"), QString()},
        {Qt::Key_Enter, QStringLiteral("上海 Steel"), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // The member clicks into the box.
        QLineEdit* edit = searchBox->lineEdit();
        QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
        ASSERT_TRUE(waitFor([&] {
            return MemberPath::focus() == searchBox || searchBox->isAncestorOf(MemberPath::focus());
        }));
        MemberPath::pressKey(Qt::Key_A, Qt::ControlModifier);
        MemberPath::pressKey(Qt::Key_Delete);
        MemberPath::typeText(c.typed);
        BoxRecorder::clear();
        const int searches = requestCount("/vd/msg/fast_search");
        MemberPath::pressKey(c.key);
        if (!c.box.isEmpty()) {
            ASSERT_EQ(BoxRecorder::count(), 1);
            EXPECT_EQ(BoxRecorder::boxes().at(0).request.text, c.box);
            EXPECT_TRUE(window->board()->pnlSearchMessage->isHidden());
            EXPECT_EQ(requestCount("/vd/msg/fast_search"), searches);
            continue;
        }
        EXPECT_EQ(BoxRecorder::count(), 0);
        EXPECT_FALSE(window->board()->pnlSearchMessage->isHidden());
        EXPECT_EQ(window->board()->pnlSearchMessage->lblSearchType->text(),
                  QStringLiteral("【单组搜索】"));
        EXPECT_EQ(window->board()->pnlSearchMessage->lblSearchRight->text(),
                  QStringLiteral("关键字 →【") + c.typed + QStringLiteral("】"));
        EXPECT_EQ(searchBox->itemText(0), c.typed);
        ASSERT_TRUE(waitForRequests("/vd/msg/fast_search", searches + 1));
        const int expected = matching(c.typed.split(QLatin1Char(' ')).first());
        ASSERT_TRUE(waitFor([&] { return searchGrid().RowCount() >= expected; }));
    }
}

// A search started with Enter leaves the keyboard in the search box, also once its results have
// come: what the member types next refines the search, and Enter runs the refined one.
TEST_F(MainWindowBoardTest, AfterEnterTheKeyboardStaysInTheSearchBox) {
    seed(60);
    loginAndLoad();
    ASSERT_TRUE(MemberPath::showAndActivate(window.get()));
    QComboBox* searchBox = window->toolbar()->cboHisSearchList;
    QLineEdit* edit = searchBox->lineEdit();
    const auto inBox = [&] {
        QWidget* focus = MemberPath::focus();
        return focus && (focus == searchBox || searchBox->isAncestorOf(focus));
    };
    QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
    ASSERT_TRUE(inBox());
    MemberPath::typeText(QStringLiteral("上海"));
    MemberPath::pressKey(Qt::Key_Return);
    const int expected = matching(QStringLiteral("上海"));
    ASSERT_GT(expected, 0);
    ASSERT_TRUE(waitFor([&] { return searchGrid().RowCount() == expected; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(inBox()) << "the keyboard went to "
                         << (MemberPath::focus() ? qPrintable(MemberPath::focus()->objectName())
                                                 : "nothing");

    const int searches = requestCount("/vd/msg/fast_search");
    MemberPath::pressKey(Qt::Key_End);
    MemberPath::typeText(QStringLiteral(" 钢材"));
    EXPECT_EQ(edit->text().toStdString(), "上海 钢材");
    MemberPath::pressKey(Qt::Key_Return);
    ASSERT_TRUE(waitForRequests("/vd/msg/fast_search", searches + 1));
    const QMap<QString, QString> form =
        env->service().requestsFor("/vd/msg/fast_search").last().formValues();
    QStringList keys = {form.value(QStringLiteral("keys[0]")),
                        form.value(QStringLiteral("keys[1]"))};
    keys.sort();
    QStringList typed = {QStringLiteral("上海"), QStringLiteral("钢材")};
    typed.sort();
    EXPECT_EQ(keys, typed);
    EXPECT_EQ(window->board()->pnlSearchMessage->lblSearchRight->text(),
              QStringLiteral("关键字 →【上海 钢材】"));
    EXPECT_TRUE(inBox());
}

// Enter on the selected row does what a double click on it does, in the list and in the search
// results: the action of the selected cell's column.
TEST_F(MainWindowBoardTest, EnterOnTheSelectedRowActsAsADoubleClick) {
    seed(30);
    loginAndLoad();
    QStringList details;
    int chats = 0;
    DialogHooks::instance().messageDetail = [&](QWidget*) {
        details.append(GlobalValUtil::instance()->mChatPostText);
    };
    posterChatAsked = [&] { ++chats; };
    const BufQueue& listView = window->mDataAdapter->mListView;

    clickCell(list(), 1, 2);
    ASSERT_EQ(MemberPath::focus(), &list());
    MemberPath::pressKey(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return details.size() == 1; }));
    EXPECT_EQ(details.last(), WebdataAdapter::GetRow(2, listView)->showContent);
    // The arrow keys move the selection; Enter follows it.
    MemberPath::pressKey(Qt::Key_Down);
    MemberPath::pressKey(Qt::Key_Enter);
    ASSERT_TRUE(waitFor([&] { return details.size() == 2; }));
    EXPECT_EQ(details.last(), WebdataAdapter::GetRow(3, listView)->showContent);
    MemberPath::pressKey(Qt::Key_Right);
    MemberPath::pressKey(Qt::Key_Return);
    EXPECT_EQ(chats, 1);
    EXPECT_EQ(details.size(), 2);

    // In the search results too: the first row is selected once they come; a click on it gives
    // them the keyboard, and Enter opens it.
    QLineEdit* edit = window->toolbar()->cboHisSearchList->lineEdit();
    QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
    MemberPath::typeText(QStringLiteral("钢材"));
    MemberPath::pressKey(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] {
        return searchGrid().RowCount() > 0 &&
               WebdataAdapter::GetRow(0, window->mDataAdapter->mSearchView).has_value();
    }));
    clickCell(searchGrid(), 1, 0);
    ASSERT_EQ(MemberPath::focus(), &searchGrid());
    MemberPath::pressKey(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return details.size() == 3; }));
    EXPECT_EQ(details.last(),
              WebdataAdapter::GetRow(0, window->mDataAdapter->mSearchView)->showContent);
}

// "重搜" opens the history under the search bar: no entry is framed before the mouse moves over
// one, and the rows are tall enough for the whole height of their font.
TEST_F(MainWindowBoardTest, TheHistoryPopupFramesOnlyTheEntryUnderTheMouse) {
    seed(40);
    loginAndLoad();
    for (const QString& text : {QStringLiteral("钢材"), QStringLiteral("上海"),
                                QStringLiteral("Steel gypsum"), QStringLiteral("广州,家具")})
        searchFor(text, toolbarButton("btnSpeedSearch"));
    QTest::mouseClick(window->board()->pnlSearchMessage->btnSearchRefresh, Qt::LeftButton);
    TfrmReSearch* popup = TfrmReSearch::find();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    QListWidget* entries = popup->ListBox1;
    ASSERT_EQ(entries->count(), 4);

    const QFontMetrics metrics(entries->font());
    for (int i = 0; i < entries->count(); ++i) {
        const QRect row = entries->visualItemRect(entries->item(i));
        EXPECT_GE(row.height(), metrics.ascent() + metrics.descent())
            << "row " << i << " cuts its text (" << entries->font().family().toStdString() << ")";
    }
    const QColor blue(Qt::blue);
    EXPECT_EQ(countColour(entries->viewport()->grab().toImage(), blue), 0)
        << "an entry is framed before the mouse moved";

    // The mouse over the third entry frames that one, and only that one.
    const QRect third = entries->visualItemRect(entries->item(2));
    QMouseEvent move(QEvent::MouseMove, third.center(),
                     entries->viewport()->mapToGlobal(third.center()), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(entries->viewport(), &move);
    const QImage framed = entries->viewport()->grab().toImage();
    EXPECT_GT(countColour(framed, blue), 0);
    EXPECT_EQ(countColour(framed.copy(0, 0, framed.width(), third.top()), blue), 0);
    EXPECT_EQ(countColour(framed.copy(0, third.bottom() + 1, framed.width(),
                                      framed.height() - third.bottom() - 1),
                          blue),
              0);
    popup->close();
}

TEST_F(MainWindowBoardTest, DoubleClicksActOnTheSelectedMessage) {
    seed(30);
    FakeMember* member = loginAndLoad();
    int details = 0;
    int chats = 0;
    QString textForDetail;
    DialogHooks::instance().messageDetail = [&](QWidget*) {
        ++details;
        textForDetail = GlobalValUtil::instance()->mChatPostText;
    };
    posterChatAsked = [&] { ++chats; };

    clickCell(list(), 1, 2);
    ASSERT_TRUE(window->board()->selectedPost.has_value());
    const postinfo2_tag row2 = *WebdataAdapter::GetRow(2, window->mDataAdapter->mListView);
    EXPECT_EQ(window->board()->selectedPost->id, row2.id);
    EXPECT_EQ(GlobalValUtil::instance()->mSelectedPostId, row2.id);

    clickCell(list(), 1, 2, true);
    ASSERT_TRUE(waitFor([&] { return details == 1; }));
    EXPECT_EQ(textForDetail, row2.showContent);
    clickCell(list(), 2, 2, true);
    EXPECT_EQ(chats, 1);
    BoxRecorder::clear();
    clickCell(list(), 3, 2, true);
    ASSERT_EQ(BoxRecorder::count(), 1);
    EXPECT_EQ(BoxRecorder::boxes().at(0).request.text, BoardViews::VerifiedNoticeText(row2.isauth));
    BoxRecorder::clear();
    clickCell(list(), 0, 2, true);
    EXPECT_EQ(BoxRecorder::count(), 0);

    // The member's own messages: one dealt already, one open.
    const QDateTime now = QDateTime::currentDateTime();
    const qint64 dealt = addMessage(100, member->userId, now.addSecs(-20), 1);
    const qint64 open = addMessage(101, member->userId, now.addSecs(-10), 0);
    window->toolbar()->categoryButtons[5]->click();  // "我的信息"
    EXPECT_EQ(GlobalValUtil::instance()->mCurType.load(), 21);
    EXPECT_EQ(window->board()->lblDblClick->text(), QStringLiteral("重复信息已合并为最新一条"));
    ASSERT_TRUE(waitFor([&] { return list().RowCount() == 2 && viewHolds(1); }));
    const auto rowOf = [&](qint64 id) {
        return BoardViews::RowOfId(qint32(id), window->mDataAdapter->mListView, -1);
    };
    BoxRecorder::clear();
    clickCell(list(), 2, rowOf(dealt), true);
    ASSERT_EQ(BoxRecorder::count(), 1);
    EXPECT_EQ(BoxRecorder::boxes().at(0).request.text, QStringLiteral("已经是成交或删除状态"));
    EXPECT_EQ(requestCount("/vd/msg/update"), 0);

    // Deleting the open one asks first; "No" sends nothing, "Yes" sends the change.
    BoxRecorder::clear();
    BoxRecorder::setAnswer(MessageBoxService::IdNo);
    clickCell(list(), 3, rowOf(open), true);
    ASSERT_EQ(BoxRecorder::count(), 1);
    EXPECT_EQ(BoxRecorder::boxes().at(0).request.text, QStringLiteral("确定要删除吗? \n"));
    EXPECT_EQ(BoxRecorder::boxes().at(0).request.flags,
              MessageBoxService::YesNo | MessageBoxService::Information);
    BoxRecorder::setAnswer(MessageBoxService::IdYes);
    clickCell(list(), 3, rowOf(open), true);
    ASSERT_TRUE(waitForRequests("/vd/msg/update", 1));
    const QMap<QString, QString> form =
        env->service().requestsFor("/vd/msg/update").last().formValues();
    EXPECT_EQ(form.value(QStringLiteral("id")), QString::number(open));
    EXPECT_EQ(form.value(QStringLiteral("action")), QStringLiteral("2"));
    EXPECT_FALSE(form.contains(QStringLiteral("newType")));
    BoxRecorder::setAnswer(0);
}

TEST_F(MainWindowBoardTest, NewRowsOnTopKeepTheSelectionOnItsMessage) {
    seed(50);
    loginAndLoad();
    clickCell(list(), 1, 3);
    ASSERT_TRUE(window->board()->selectedPost.has_value());
    const qint32 id = window->board()->selectedPost->id;

    const QDateTime now = QDateTime::currentDateTime();
    addMessage(200, 901, now);
    const qint64 newest = addMessage(201, 901, now.addSecs(1));
    ASSERT_TRUE(waitFor([&] { return list().RowCount() == 52; })) << list().RowCount();
    EXPECT_EQ(list().Row(), 5);
    EXPECT_EQ(window->board()->selectedPost->id, id);
    EXPECT_EQ(WebdataAdapter::GetRow(5, window->mDataAdapter->mListView)->id, id);
    EXPECT_EQ(window->board()->lblListCount->text(), QStringLiteral("共 52 条信息"));
    EXPECT_EQ(WebdataAdapter::GetRow(0, window->mDataAdapter->mListView)->id, newest);
    EXPECT_EQ(list().TopRow(), 0);
}

// The feed may have put a new message on top of its view when the first press comes, before the
// window has taken it in: the grid still shows the rows it showed, and the press takes the one
// under the pointer.
TEST_F(MainWindowBoardTest, APressBeforeTheWindowTookNewRowsTakesTheRowShown) {
    seed(50);
    loginAndLoad(3, 1);
    ASSERT_TRUE(MemberPath::showAndActivate(window.get()));
    int details = 0;
    QString detailText;
    DialogHooks::instance().messageDetail = [&](QWidget*) {
        ++details;
        detailText = GlobalValUtil::instance()->mChatPostText;
    };
    settle();
    const QPoint pointer = list().CellRect(1, 4).center();
    const BufQueue& view = window->mDataAdapter->mListView;
    const postinfo2_tag aimed = *WebdataAdapter::GetRow(4, view);
    const qint32 top = WebdataAdapter::GetRow(0, view)->id;

    addMessage(300, 901, QDateTime::currentDateTime());
    // The window handles no event meanwhile, so it has not heard of the new message.
    ASSERT_TRUE(waitWithoutEvents([&] { return WebdataAdapter::GetRow(0, view)->id != top; }));
    list().viewport()->repaint();
    QTest::mousePress(list().viewport(), Qt::LeftButton, {}, pointer);
    QTest::mouseRelease(list().viewport(), Qt::LeftButton, {}, pointer);
    EXPECT_EQ(window->board()->selectedPost->id, aimed.id);
    ASSERT_TRUE(waitFor([&] { return list().RowCount() == 51; }));
    settle();
    EXPECT_EQ(list().Row(), 5);
    QTest::mouseDClick(list().viewport(), Qt::LeftButton, {}, pointer);
    ASSERT_TRUE(waitFor([&] { return details == 1; }));
    EXPECT_EQ(detailText, aimed.showContent);
}

// "滚动" unticked while new messages are on their way: the rows stay where they are. Ticked
// again, the messages come; ticked again while the list is scrolled away, they wait until it is
// back at the top.
TEST_F(MainWindowBoardTest, UntickedLiveScrollingKeepsTheRowsWhereTheyAre) {
    seed(50);
    loginAndLoad(3, 1);
    ASSERT_TRUE(MemberPath::showAndActivate(window.get()));
    // The service's next answer with new messages: the test learns that it was asked, and the
    // answer waits until the test lets it go.
    struct Gate {
        std::mutex lock;
        std::condition_variable changed;
        bool asked = false;
        bool open = true;
    };
    auto gate = std::make_shared<Gate>();
    const auto setGate = [gate](bool open) {
        {
            std::lock_guard guard(gate->lock);
            gate->open = open;
            if (!open)
                gate->asked = false;
        }
        gate->changed.notify_all();
    };
    const auto asked = [gate] {
        std::lock_guard guard(gate->lock);
        return gate->asked;
    };
    const QByteArray path = "/vd/msg/get_new_msgs";
    const FakeService::Handler answer = env->service().handler(path);
    env->service().setHandler(path, [gate, answer](const FakeRequest& request) {
        FakeReply reply = answer(request);
        const QJsonObject data =
            QJsonDocument::fromJson(reply.body).object().value(QLatin1String("data")).toObject();
        if (data.value(QLatin1String("count")).toInt() > 0) {
            std::unique_lock guard(gate->lock);
            gate->asked = true;
            gate->changed.notify_all();
            gate->changed.wait_for(guard, std::chrono::seconds(10), [&] { return gate->open; });
        }
        return reply;
    });
    const auto restore = qScopeGuard([&] {
        setGate(true);
        env->service().setHandler(path, answer);
    });
    // The feed serves one request after the other: once a search is answered, whatever an
    // answer before it did has reached the window.
    const auto searchAnswered = [&] {
        searchByHand(QStringLiteral("钢材"));
        return waitFor([&] { return searchGrid().RowCount() == matching(QStringLiteral("钢材")); });
    };
    const BufQueue& view = window->mDataAdapter->mListView;
    const qint32 top = WebdataAdapter::GetRow(0, view)->id;

    // Unticked while the answer with a new message is on its way.
    setGate(false);
    addMessage(300, 901, QDateTime::currentDateTime());  // cargo 钢材
    ASSERT_TRUE(waitFor(asked));
    QTest::mouseClick(window->toolbar()->chkScroll, Qt::LeftButton);
    ASSERT_FALSE(window->toolbar()->chkScroll->isChecked());
    setGate(true);
    ASSERT_TRUE(searchAnswered());
    EXPECT_EQ(list().RowCount(), 50);
    EXPECT_EQ(WebdataAdapter::GetRow(0, view)->id, top);

    // Ticked again at the top: the message comes.
    QTest::mouseClick(window->toolbar()->chkScroll, Qt::LeftButton);
    ASSERT_TRUE(window->toolbar()->chkScroll->isChecked());
    ASSERT_TRUE(waitFor([&] { return list().RowCount() == 51; }));
    EXPECT_EQ(WebdataAdapter::GetRow(1, view)->id, top);

    // Unticked, a page down, ticked again: the list is away from the top, nothing comes in.
    QTest::mouseClick(window->toolbar()->chkScroll, Qt::LeftButton);
    QTest::mouseClick(window->board()->btnListGoNextPage, Qt::LeftButton);
    const int shownTop = list().TopRow();
    ASSERT_GT(shownTop, 0);
    const qint32 shownId = WebdataAdapter::GetRow(shownTop, view)->id;
    QTest::mouseClick(window->toolbar()->chkScroll, Qt::LeftButton);
    ASSERT_TRUE(window->toolbar()->chkScroll->isChecked());
    setGate(false);
    addMessage(301, 901, QDateTime::currentDateTime());
    ASSERT_TRUE(waitFor(asked));
    setGate(true);
    ASSERT_TRUE(searchAnswered());
    EXPECT_EQ(list().RowCount(), 51);
    EXPECT_EQ(list().TopRow(), shownTop);
    EXPECT_EQ(view.GetShownRow(shownTop)->id, shownId);
    // Back at the top, it comes.
    QTest::mouseClick(window->board()->btnRefreshAagin, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return list().RowCount() == 52; }));
}

TEST_F(MainWindowBoardTest, AViewSwitchClosesTheSearchAndAReloadRunsItAgain) {
    seed(120);
    loginAndLoad();
    searchFor(QStringLiteral("钢材"), toolbarButton("btnSpeedSearch"));
    ASSERT_TRUE(waitFor([&] { return searchGrid().RowCount() > 0; }));

    // The reload push: the view loads again and the search runs again once it is at the top.
    const int searches = requestCount("/vd/msg/fast_search");
    MessageRouter::instance().post(window->receiver()->handle(), MSG_PUSH_RETRIEVE_INIT_DATA);
    ASSERT_TRUE(waitFor([&] { return requestCount("/vd/msg/fast_search") > searches; }));
    EXPECT_FALSE(window->board()->pnlSearchMessage->isHidden());
    EXPECT_TRUE(GlobalValUtil::instance()->mIsSearching.load());
    EXPECT_FALSE(window->board()->mSearchAfterReload);
    EXPECT_EQ(window->board()->pnlSearchMessage->lblSearchRight->text(),
              QStringLiteral("关键字 →【钢材】"));
    EXPECT_EQ(window->toolbar()->cboHisSearchList->count(), 1);

    // Another view closes the panel and asks for that view's first page.
    const int pages = requestCount("/vd/msg/get_sub");
    toolbarButton("btnGoods")->click();
    EXPECT_TRUE(window->board()->pnlSearchMessage->isHidden());
    EXPECT_FALSE(GlobalValUtil::instance()->mIsSearching.load());
    EXPECT_EQ(GlobalValUtil::instance()->mCurType.load(), 3);
    EXPECT_TRUE(window->menus().viewActions[2]->isChecked());
    EXPECT_EQ(window->board()->lblListCount->text(), QStringLiteral("#"));
    ASSERT_TRUE(waitForRequests("/vd/msg/get_sub", pages + 1));
    EXPECT_EQ(env->service().requestsFor("/vd/msg/get_sub").last().formValues().value("type"),
              QStringLiteral("2"));
    int goods = 0;
    for (const FakeMessage& m : env->state().messages())
        goods += m.type == 2;
    EXPECT_TRUE(waitFor([&] { return list().RowCount() == goods && viewHolds(0); }));
    // A menu entry does the same as its button.
    window->menus().viewActions[0]->trigger();
    EXPECT_TRUE(toolbarButton("btnAll")->isChecked());
    EXPECT_EQ(GlobalValUtil::instance()->mCurType.load(), 1);
}

// The board polls the service every few seconds: when its requests go unanswered the status bar
// says since when, and the note goes once the service answers again. A slow answer that does
// come is an answer.
TEST_F(MainWindowBoardTest, TheStatusBarSaysWhenTheServiceDoesNotAnswer) {
    seed(30);
    loginAndLoad(3, 1);
    ASSERT_TRUE(MemberPath::showAndActivate(window.get()));
    const QByteArray path = "/vd/msg/get_new_msgs";
    // The note, when the status bar shows one.
    const auto note = [this]() -> QString {
        for (const QLabel* label : window->pnlStatusBar->findChildren<QLabel*>()) {
            if (label->isVisible() && label->text().contains(QStringLiteral("无响应")))
                return label->text();
        }
        return QString();
    };

    FakeReply slow = FakeReply::service(0, QJsonObject{{"count", 0}, {"detail", QJsonArray()}});
    slow.delayMs = 1500;
    env->service().script(path, slow);
    const int before = requestCount(path);
    ASSERT_TRUE(waitForRequests(path, before + 2));
    EXPECT_TRUE(note().isEmpty());

    FakeReply dropped;
    dropped.closeWithoutReply = true;
    env->service().script(path, dropped, -1);
    const QDateTime from = QDateTime::currentDateTime().addSecs(-1);
    ASSERT_TRUE(waitFor([&] { return !note().isEmpty(); })) << "no note";
    const ServiceWatch::State state = window->mDataAdapter->ServiceState();
    ASSERT_FALSE(state.answering);
    EXPECT_GE(state.silentSince, from);
    EXPECT_LE(state.silentSince, QDateTime::currentDateTime());
    EXPECT_EQ(note(), QStringLiteral("服务器无响应（自 ") +
                          state.silentSince.toString(QStringLiteral("HH:mm")) +
                          QStringLiteral(" 起）"));
    // Further unanswered polls keep the time of the first.
    const int failed = requestCount(path);
    ASSERT_TRUE(waitForRequests(path, failed + 1));
    EXPECT_EQ(window->mDataAdapter->ServiceState().silentSince, state.silentSince);
    EXPECT_FALSE(note().isEmpty());
    saveScreenshot(window.get(), QStringLiteral("main-board-service-silent"));

    env->service().clearScripts();
    ASSERT_TRUE(waitFor([&] { return note().isEmpty(); })) << note().toStdString();
    EXPECT_TRUE(window->mDataAdapter->ServiceState().answering);
}

// With "滚动" unticked the feed asks the service for nothing: the status bar's note goes once any
// other request is answered, here the contact data of a message's details, while the board's own
// polling would still fail.
TEST_F(MainWindowBoardTest, TheServiceNoteGoesOnceAnyRequestIsAnswered) {
    seed(30);
    loginAndLoad(3, 1);
    ASSERT_TRUE(MemberPath::showAndActivate(window.get()));
    const auto note = [this]() -> QString {
        for (const QLabel* label : window->pnlStatusBar->findChildren<QLabel*>()) {
            if (label->isVisible() && label->text().contains(QStringLiteral("无响应")))
                return label->text();
        }
        return QString();
    };
    FakeReply dropped;
    dropped.closeWithoutReply = true;
    env->service().script("/vd/msg/get_new_msgs", dropped, -1);
    ASSERT_TRUE(waitFor([&] { return !note().isEmpty(); })) << "no note";

    QTest::mouseClick(window->toolbar()->chkScroll, Qt::LeftButton);
    ASSERT_FALSE(window->toolbar()->chkScroll->isChecked());
    EXPECT_FALSE(note().isEmpty());

    // Enter on a row opens its details (shown here without their modal loop).
    std::unique_ptr<TfrmShowInfo> details;
    DialogHooks::instance().messageDetail = [&](QWidget* parent) {
        MainWindowLink* main = MainWindowLink::current();
        details =
            std::make_unique<TfrmShowInfo>(*main->normalAdapter(), main->currentPost(), parent);
        details->show();
    };
    const qsizetype contacts = env->service().requestsFor("/vd/user/get_contact_info").size();
    clickCell(list(), 1, 2);
    ASSERT_EQ(MemberPath::focus(), &list());
    MemberPath::pressKey(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] {
        return env->service().requestsFor("/vd/user/get_contact_info").size() == contacts + 1;
    }));
    ASSERT_TRUE(waitFor([&] { return note().isEmpty(); })) << note().toStdString();
    EXPECT_TRUE(window->mDataAdapter->ServiceState().answering);
    details.reset();
}

TEST_F(MainWindowBoardTest, SettingsReachBothGridsAndTheSettingsFile) {
    seed(40);
    loginAndLoad();
    searchFor(QStringLiteral("钢材"), toolbarButton("btnSpeedSearch"));
    window->menus().acSettings->trigger();
    TfrmConfig* dialog = nullptr;
    ASSERT_TRUE(waitFor([&] {
        dialog = window->findChild<TfrmConfig*>();
        return dialog && dialog->isVisible();
    }));
    EXPECT_TRUE(dialog->isModal());
    dialog->btnBlackStyle->click();
    dialog->cboFontSize->setCurrentIndex(10);  // "楷体24"
    emit dialog->cboFontSize->activated(10);
    for (DrawGrid* grid : {&list(), &searchGrid()}) {
        EXPECT_EQ(grid->Color(), QColor(Qt::black));
        EXPECT_EQ(grid->FontColor(), QColor(Qt::white));
        EXPECT_EQ(grid->font().pointSize(), 24);
        EXPECT_EQ(grid->DefaultRowHeight(), 48);
    }
    settle();
    saveScreenshot(window.get(), QStringLiteral("main-board-black"));
    dialog->close();
    ASSERT_TRUE(waitFor([&] { return window->findChild<TfrmConfig*>() == nullptr; }));

    const QString localData = MiscUtil::instance()->localDataPath;
    window->close();
    MiscUtil* util = MiscUtil::instance();
    util->ResetSettings();
    util->LoadLocalData();
    EXPECT_EQ(util->uiConfig.BackgroundColor, 0);
    EXPECT_EQ(util->uiConfig.FontColor, 0xFFFFFF);
    EXPECT_EQ(util->uiConfig.FontSize, 24);
    EXPECT_EQ(util->uiConfig.FontIndex, 10);
    EXPECT_EQ(util->searchHistory, QStringList{QStringLiteral("钢材")});

    // The next window opens with the stored look on both grids.
    closeWindow();
    openWindow();
    for (DrawGrid* grid : {&list(), &searchGrid()}) {
        EXPECT_EQ(grid->Color(), QColor(Qt::black));
        EXPECT_EQ(grid->font().pointSize(), 24);
    }
    EXPECT_EQ(window->toolbar()->cboHisSearchList->count(), 1);
}

TEST_F(MainWindowBoardTest, TheKeywordManagerWorksOnTheSearchBox) {
    seed(10);
    loginAndLoad();
    for (const QString& text :
         {QStringLiteral("上海"), QStringLiteral("北京"), QStringLiteral("钢材")})
        searchFor(text, toolbarButton("btnSpeedSearch"));
    EXPECT_EQ(window->toolbar()->cboHisSearchList->itemText(0), QStringLiteral("钢材"));
    toolbarButton("btnKeyManage")->click();
    TfrmSearchKeyManage* manager = nullptr;
    ASSERT_TRUE(waitFor([&] {
        manager = window->findChild<TfrmSearchKeyManage*>();
        return manager && manager->isVisible();
    }));
    ASSERT_EQ(manager->lstMain->count(), 3);
    manager->lstMain->setCurrentRow(1);
    manager->btnDelete->click();
    EXPECT_EQ(window->toolbar()->cboHisSearchList->count(), 2);
    EXPECT_EQ(window->toolbar()->cboHisSearchList->itemText(1), QStringLiteral("上海"));
    manager->btnClose->click();
    ASSERT_TRUE(waitFor([&] { return window->findChild<TfrmSearchKeyManage*>() == nullptr; }));
}

// The chat connection carries the service's pushes. While it is down the status bar says so, in
// a note of its own; once the chat thread has connected again, the board reads its view again,
// so what changed in the gap shows although no push told of it.
TEST_F(MainWindowBoardTest, WhileTheChatIsDownTheStatusBarSaysSoAndItsReturnReadsTheBoard) {
    seed(30);
    loginAndLoad();
    ChatStatusNote* note = window->chat()->lblChatStatus;
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isHidden());
    // Right of the advert text, beside the bar's other labels, never in their place.
    auto* row = qobject_cast<QHBoxLayout*>(window->pnlStatusBar->layout());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->indexOf(note), row->indexOf(window->adverts()->pnlButtomAdvContent) + 1);
    const MessageReceiver* receiver = window->receiver();

    const struct {
        ChatEnd how;
        QString text;
    } ends[] = {
        {ChatEnd::Refused, QStringLiteral("聊天登录被拒绝，稍后重试")},
        {ChatEnd::Replaced, QStringLiteral("聊天账号已在别处登录，聊天已断开")},
        {ChatEnd::Lost, QStringLiteral("聊天已断开，正在重新连接…")},
    };
    for (const auto& end : ends) {
        SCOPED_TRACE(end.text.toStdString());
        MessageRouter::instance().post(receiver->handle(), MSG_XCHAT_DISCONNECTED,
                                       quintptr(end.how));
        ASSERT_TRUE(waitFor([&] { return note->isVisible() && note->text() == end.text; }));
        EXPECT_FALSE(window->chat()->mChatConnected);
    }
    EXPECT_EQ(note->textFormat(), Qt::PlainText);
    EXPECT_EQ(window->adverts()->pnlStatusText->text(), QStringLiteral("广告:"));
    settle();
    saveScreenshot(window.get(), QStringLiteral("main-chat-disconnected"));

    // Meanwhile the newest message is deleted at the service; no push can tell of it.
    const qint64 newest = WebdataAdapter::GetRow(0, window->mDataAdapter->mListView)->id;
    ASSERT_TRUE(env->state().removeMessage(newest));
    const int pages = requestCount("/vd/msg/get_sub");
    MessageRouter::instance().post(receiver->handle(), MSG_XCHAT_CONNECTED, 1);
    ASSERT_TRUE(waitFor([&] { return note->isHidden() && window->chat()->mChatConnected; }));
    ASSERT_TRUE(waitForRequests("/vd/msg/get_sub", pages + 1));
    EXPECT_TRUE(waitFor([&] {
        const std::optional<postinfo2_tag> top =
            WebdataAdapter::GetRow(0, window->mDataAdapter->mListView);
        return list().RowCount() == 29 && top && top->id != newest;
    }));
}

// A deliberate log-out ends the chat on purpose: nothing to say about it.
TEST_F(MainWindowBoardTest, AfterALogOutTheChatNoteStaysAway) {
    seed(5);
    loginAndLoad();
    ChatStatusNote* note = window->chat()->lblChatStatus;
    const WindowHandle handle = window->receiver()->handle();
    MessageRouter::instance().post(handle, MSG_XCHAT_DISCONNECTED, quintptr(ChatEnd::Lost));
    ASSERT_TRUE(waitFor([&] { return note->isVisible(); }));

    window->menus().acLogout->trigger();
    EXPECT_TRUE(note->isHidden());
    MessageRouter::instance().post(handle, MSG_XCHAT_DISCONNECTED, quintptr(ChatEnd::Lost));
    QCoreApplication::sendPostedEvents(window->receiver());
    EXPECT_TRUE(note->isHidden());
}

}  // namespace
