// Where the chat window stands and how it grows: the history panel near the screen's edge, the
// window opening where the member put it with his size, the history opening inside the screen and
// at its newest line, and the newest line kept in view through a resize.
#include "tests/gui/chat/ChatWindowFixture.h"

// "聊天记录" widens the window to the right; where that would cross the screen's right edge,
// the window moves left instead, so the history, its scroll bar and "查看更多" stay in sight.
TEST_F(ChatWindowTest, TheHistoryPanelWidensTheWindowWithinTheScreen) {
    const auto [me, other] = friends(QStringLiteral("lu"), QStringLiteral("kong"));
    addLogs(me, other, 3, QStringLiteral("记录"));
    TfrmChat* chat = nullptr;
    ASSERT_NO_FATAL_FAILURE(openChatShown(me, other, chat));
    ASSERT_TRUE(waitFor([&] { return bodies(chat->lstRecv).size() == 3; }, kWait));

    const QRect area = chat->screen()->availableGeometry();
    ASSERT_GE(area.width(), chat->frameGeometry().width() + chat->pnlChatLogs->width())
        << "a screen narrower than the widened window (" << rectText(area)
        << "): CTest runs this program on a 1280x800 screen, tests/gui/offscreen-screen.json";
    const auto onScreen = [&](const QWidget* widget) {
        return area.contains(QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()));
    };
    const struct {
        const char* where;
        int gap;  // from the screen's right edge; -1: where the window opened
    } cases[] = {{"where it opened", -1}, {"moved near the right edge", 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        if (c.gap >= 0) {
            // The member drags the window there.
            const QRect frame = chat->frameGeometry();
            const QPoint to(area.right() - c.gap - frame.width() + 1, frame.top());
            chat->move(to);
            ASSERT_TRUE(waitFor([&] { return chat->frameGeometry().topLeft() == to; }));
        }
        const int top = chat->frameGeometry().top();
        QTest::mouseClick(chat->btnChatLogs, Qt::LeftButton);
        ASSERT_FALSE(chat->pnlChatLogs->isHidden());
        ASSERT_TRUE(waitFor([&] { return bodies(chat->pnlChatLogs->edtLogs).size() == 3; }, kWait));
        EXPECT_TRUE(waitFor([&] { return area.contains(chat->frameGeometry()); }))
            << rectText(chat->frameGeometry()) << " on " << rectText(area);
        EXPECT_TRUE(onScreen(chat->pnlChatLogs->btnMore));
        EXPECT_TRUE(onScreen(chat->pnlChatLogs->edtLogs->verticalScrollBar()));
        EXPECT_EQ(chat->frameGeometry().top(), top);
        QTest::mouseClick(chat->btnChatLogs, Qt::LeftButton);
        ASSERT_TRUE(chat->pnlChatLogs->isHidden());
    }
}

// The chat window opens where the member put the last one, inside the screen, and with the size
// he gave it; the history panel adds its width to that size and takes it away again.
TEST_F(ChatWindowTest, TheWindowOpensWhereTheMemberPutItAndKeepsHisSize) {
    const auto [me, first, second] =
        friends(QStringLiteral("zou"), QStringLiteral("xiong"), QStringLiteral("jin"));
    TfrmChat* chat = nullptr;
    ASSERT_NO_FATAL_FAILURE(openChatShown(me, first, chat));
    const QRect area = chat->screen()->availableGeometry();
    const QSize opened = chat->size();

    // The member drags the window and makes it larger (the window manager's doing).
    const QSize larger = opened + QSize(120, 90);
    chat->resize(larger);
    ASSERT_EQ(chat->size(), larger);
    const QPoint put(area.left() + 40, area.top() + 30);
    chat->move(put);
    ASSERT_TRUE(waitFor([&] { return chat->pos() == put; }));

    const struct {
        const char* how;
        std::function<TfrmChat*()> open;
    } cases[] = {
        {"a chat with another member replaces the window", [&] { return chatWith(second); }},
        {"closed, then a chat asked for again",
         [&] {
             window->chat()->chatWindow()->composer->btnClose->click();
             return chatWith(first);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        chat = c.open();
        ASSERT_NE(chat, nullptr);
        ASSERT_TRUE(MemberPath::showAndActivate(chat));
        EXPECT_EQ(chat->pos(), put);
        EXPECT_EQ(chat->size(), larger);
    }

    // The history panel widens the member's size and gives the width back.
    addLogs(me, first, 1, QStringLiteral("记录"));
    ASSERT_NO_FATAL_FAILURE(clickContact(chat, second.name));
    ASSERT_NO_FATAL_FAILURE(clickContact(chat, first.name));
    ASSERT_TRUE(waitFor([&] { return bodies(chat->lstRecv).size() == 1; }, kWait));
    QTest::mouseClick(chat->btnChatLogs, Qt::LeftButton);
    ASSERT_FALSE(chat->pnlChatLogs->isHidden());
    EXPECT_EQ(chat->size(), larger + QSize(chat->pnlChatLogs->width(), 0));
    QTest::mouseClick(chat->btnChatLogs, Qt::LeftButton);
    EXPECT_EQ(chat->size(), larger);

    // A place that is no longer on the screen (a smaller screen since) is brought onto it.
    chat->move(area.right() - 30, area.bottom() - 30);
    chat->composer->btnClose->click();
    chat = chatWith(first);
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(MemberPath::showAndActivate(chat));
    EXPECT_TRUE(area.contains(chat->frameGeometry()))
        << rectText(chat->frameGeometry()) << " on " << rectText(area);
}

// "聊天记录" on a screen without room for the history panel's designed width (a laptop at 150 %,
// run so by the ctest gui_chat_narrow_1280x800_150): the panel opens narrower, the window stays
// inside the screen, title bar and right edge included, and closing the panel gives its width back.
TEST_F(ChatWindowTest, TheHistoryOpensInsideTheScreen) {
    const auto [me, other] = friends(QStringLiteral("qian"), QStringLiteral("sun"));
    addLogs(me, other, 2, QStringLiteral("记录"));
    TfrmChat* chat = nullptr;
    ASSERT_NO_FATAL_FAILURE(openChatShown(me, other, chat));
    ASSERT_TRUE(waitFor([&] { return bodies(chat->lstRecv).size() == 2; }, kWait));
    const QRect area = chat->screen()->availableGeometry();
    const QSize before = chat->size();

    QTest::mouseClick(chat->btnChatLogs, Qt::LeftButton);
    ASSERT_FALSE(chat->pnlChatLogs->isHidden());
    ASSERT_TRUE(waitFor([&] { return !bodies(chat->pnlChatLogs->edtLogs).isEmpty(); }, kWait));
    QCoreApplication::processEvents();
    EXPECT_TRUE(area.contains(chat->frameGeometry()))
        << rectText(chat->frameGeometry()) << " on " << rectText(area);
    EXPECT_GE(chat->pnlChatLogs->width(), 240);
    EXPECT_GT(chat->width(), before.width() + 240);
    const QRect panel(chat->pnlChatLogs->mapTo(chat, QPoint()), chat->pnlChatLogs->size());
    EXPECT_TRUE(chat->rect().contains(panel)) << rectText(panel) << " in " << chat->width();

    QTest::mouseClick(chat->btnChatLogs, Qt::LeftButton);
    EXPECT_TRUE(chat->pnlChatLogs->isHidden());
    EXPECT_EQ(chat->size(), before);
}

// The history panel opens at its newest line, on a screen of any size, and again when it is
// opened once more; an older page asked for with "查看更多" shows the entries it brought.
TEST_F(ChatWindowTest, TheHistoryOpensAtItsNewestLine) {
    const auto [me, other] = friends(QStringLiteral("jiang"), QStringLiteral("shen"));
    addLogs(me, other, 30, QStringLiteral("今天的运价"));
    TfrmChat* chat = nullptr;
    ASSERT_NO_FATAL_FAILURE(openChatShown(me, other, chat));
    ASSERT_TRUE(waitFor([&] { return bodies(chat->lstRecv).size() == 20; }, kWait));
    QTextEdit* view = chat->pnlChatLogs->edtLogs;
    const auto inView = [view](QTextCursor::MoveOperation where) {
        QTextCursor cursor(view->document());
        cursor.movePosition(where);
        return view->viewport()->rect().contains(view->cursorRect(cursor));
    };
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        QTest::mouseClick(chat->btnChatLogs, Qt::LeftButton);
        ASSERT_FALSE(chat->pnlChatLogs->isHidden());
        ASSERT_TRUE(waitFor([&] { return bodies(view).size() == 20; }, kWait));
        ASSERT_EQ(bodies(view).last(), QStringLiteral("今天的运价30"));
        ASSERT_GT(view->verticalScrollBar()->maximum(), 0) << "too few lines to scroll";
        EXPECT_TRUE(waitFor([&] { return inView(QTextCursor::End); }, 2s))
            << "the newest line is below the fold";
        if (opening == 1) {
            // Read up to the start, then close the panel: it opens at the newest line again.
            view->verticalScrollBar()->setValue(0);
        } else {
            QTest::mouseClick(chat->pnlChatLogs->btnMore, Qt::LeftButton);
            ASSERT_TRUE(waitFor([&] { return bodies(view).size() == 30; }, kWait));
            EXPECT_TRUE(waitFor([&] { return inView(QTextCursor::Start); }, 2s))
                << "the older entries asked for are out of view";
        }
        QTest::mouseClick(chat->btnChatLogs, Qt::LeftButton);
        ASSERT_TRUE(chat->pnlChatLogs->isHidden());
    }
}

// The conversation keeps its newest line in view when the member makes the window shorter,
// taller, wider or narrower; once he has scrolled up to read, a resize leaves it where he put it.
TEST_F(ChatWindowTest, ResizingTheWindowKeepsTheNewestLineInView) {
    const auto [me, other] = friends(QStringLiteral("tang"), QStringLiteral("xu"));
    addLogs(me, other, 16, QStringLiteral("运价"));
    TestXmppClient* peer = online(other);
    TfrmChat* chat = nullptr;
    ASSERT_NO_FATAL_FAILURE(openChatShown(me, other, chat));
    ASSERT_TRUE(waitFor([&] { return bodies(chat->lstRecv).size() == 16; }, kWait));
    peer->sendMessage(addressOf(me), gloox::Message::Chat, "最新一条：明天装货");
    ASSERT_TRUE(waitFor(
        [&] {
            const QStringList shown = bodies(chat->lstRecv);
            return !shown.isEmpty() && shown.last() == QStringLiteral("最新一条：明天装货");
        },
        kWait));
    QTextEdit* view = chat->lstRecv;
    const auto newestInView = [view] {
        QTextCursor end(view->document());
        end.movePosition(QTextCursor::End);
        return view->viewport()->rect().contains(view->cursorRect(end));
    };
    ASSERT_TRUE(waitFor(newestInView)) << "the newest line is not in view before any resize";
    ASSERT_GT(view->verticalScrollBar()->maximum(), 0) << "too few lines to scroll";

    const QSize opened = chat->size();
    const QSize sizes[] = {opened + QSize(0, 200), opened + QSize(0, -150),
                           opened + QSize(300, -150), opened + QSize(0, -150)};
    for (const QSize& size : sizes) {
        SCOPED_TRACE(rectText(QRect(QPoint(), size)));
        chat->resize(size);
        ASSERT_EQ(chat->size(), size);
        EXPECT_TRUE(waitFor(newestInView, 2s));
    }

    // Scrolled up to the start to read: a resize does not take him back down.
    const auto firstInView = [view] {
        const QTextCursor start(view->document());
        return view->viewport()->rect().contains(view->cursorRect(start));
    };
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    MemberPath::pressKey(Qt::Key_Home, Qt::ControlModifier);
    ASSERT_TRUE(waitFor(firstInView));
    chat->resize(opened);
    QCoreApplication::processEvents();
    EXPECT_TRUE(firstInView());
    EXPECT_FALSE(newestInView());
}
