#include "tests/gui/publish/PublishGuiSupport.h"

#include "core/DraftStore.h"
#include "gui/DesktopServices.h"
#include "gui/publish/PublishDraft.h"
#include "gui/publish/TfrmChoHistories.h"
#include "gui/publish/TfrmUpload.h"
#include "gui/publish/TfrmUploadPrompt.h"
#include "gui/widgets/ScreenFit.h"
#include "tests/gui/DropDownCheck.h"
#include "tests/gui/MemberPath.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTest>
#include <QTextCursor>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>

namespace {

constexpr int NoRepeat = 0x100;

class PublishDialogTest : public PublishGuiTest {
protected:
    std::unique_ptr<TfrmUpload> open() {
        TfrmUpload::Options options;
        options.now = [this] { return clock; };
        options.checkDelaysMs = checkDelays;
        auto dialog = std::make_unique<TfrmUpload>(*adapter, options);
        dialog->show();
        return dialog;
    }

    // Presses "发布" and waits until the publish (and any repeat post it orders) has ended.
    bool publish(TfrmUpload& dialog) {
        dialog.btnMulti->click();
        return TestSupport::waitFor([&] { return !dialog.isPosting(); }) &&
               waitIdle(REQ_POST_DATA) && waitIdle(REQ_REPEAT_POST);
    }

    // As a member does it: clicks into the text, types it, clicks "发布" and waits until the
    // publish has ended.
    bool typeAndPublish(TfrmUpload& dialog, const QString& text) {
        QTest::mouseClick(dialog.txtContent->viewport(), Qt::LeftButton);
        MemberPath::typeText(text);
        QTest::mouseClick(dialog.btnMulti, Qt::LeftButton);
        return TestSupport::waitFor([&] { return !dialog.isPosting(); });
    }

    QList<FakeMessage> stored() const { return env->state().messages(); }
    int uploads() const { return int(env->service().requestsFor(kUpload).size()); }

    // The publish prompt on screen (the newest when there are several), or null.
    static TfrmUploadPrompt* openPrompt() {
        TfrmUploadPrompt* found = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* prompt = qobject_cast<TfrmUploadPrompt*>(widget);
                prompt && prompt->isVisible())
                found = prompt;
        }
        return found;
    }

    QDateTime clock = QDateTime::fromSecsSinceEpoch(1765700000);
    // The pauses before the checks after a publish without an answer: one check at once unless
    // a test says otherwise.
    QList<int> checkDelays = {0};
};

// --- publishing --------------------------------------------------------------------------------

TEST_F(PublishDialogTest, PublishesEachKindWithAndWithoutRepeat) {
    logIn(0, AllRights);
    const struct {
        const char* name;
        QRadioButton* TfrmUpload::*radio;
        int type;
        int interval;  // position in the interval list; 0 none
        int count;     // position in the count list
        int timeInterval;
        int times;
    } cases[] = {
        {"拼箱", &TfrmUpload::rbBox, 1, 0, 0, 0, 0},
        {"散货 every minute, 3 times", &TfrmUpload::rbGoods, 2, 1, 2, 60, 3},
        {"铁路 every 60 minutes, 1000 times", &TfrmUpload::rbRailway, 3, 8, 16, 3600, 1000},
        {"车聘", &TfrmUpload::rbRecruit, 4, 0, 0, 0, 0},
        {"飞箱 every 3 minutes, 15 times", &TfrmUpload::rbBlankBox, 10, 3, 10, 180, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env->state().clear();
        logIn(0, AllRights);
        state->mFirstPublish = true;
        auto dialog = open();
        (dialog.get()->*c.radio)->setChecked(true);
        if (c.interval > 0) {
            dialog->cboRepeat->setCurrentIndex(c.interval);
            emit dialog->cboRepeat->activated(c.interval);
            dialog->cboRepeatCount->setCurrentIndex(c.count);
        }
        const QString text =
            QStringLiteral("%1 上海到宁波 13800001111").arg(QString::fromUtf8(c.name));
        dialog->txtContent->setPlainText(text);
        ASSERT_TRUE(publish(*dialog));

        const QList<FakeMessage> messages = stored();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages[0].type, c.type);
        EXPECT_EQ(messages[0].content, text);
        const QList<FakeRepeatPost> repeats = env->state().repeatPosts(memberId);
        if (c.interval == 0) {
            EXPECT_TRUE(repeats.isEmpty());
        } else {
            ASSERT_EQ(repeats.size(), 1);
            EXPECT_EQ(repeats[0].parentId, messages[0].id);
            EXPECT_EQ(repeats[0].type, c.type);
            EXPECT_EQ(repeats[0].content, text);
            EXPECT_EQ(repeats[0].timeType, c.interval);
            EXPECT_EQ(repeats[0].timeInterval, c.timeInterval);
            EXPECT_EQ(repeats[0].times, c.times);
        }
        // The success prompt: the box with the text, then the notice; the memo is emptied and
        // the text is in the history.
        EXPECT_EQ(lastBox(), text);
        QPointer<TfrmUploadPrompt> prompt = openPrompt();
        ASSERT_TRUE(prompt);
        EXPECT_EQ(prompt->lblMsg->text(), text);
        EXPECT_EQ(prompt->tmrClose.interval(), 10000);
        EXPECT_TRUE(prompt->tmrClose.isActive());
        EXPECT_TRUE(dialog->txtContent->toPlainText().isEmpty());
        ASSERT_FALSE(util->mSelfPosts.isEmpty());
        EXPECT_EQ(util->mSelfPosts.first().content, text);
        EXPECT_EQ(util->mSelfPosts.first().type, c.type);
        closePrompts();
        BoxRecorder::clear();
    }
}

TEST_F(PublishDialogTest, PromptClosesAndFreesItselfWhenItsTimerFires) {
    auto* prompt = new TfrmUploadPrompt();
    prompt->lblMsg->setText(QStringLiteral("<b>不是富文本</b>"));
    prompt->show();
    EXPECT_EQ(prompt->lblMsg->textFormat(), Qt::PlainText);
    QPointer<TfrmUploadPrompt> watched = prompt;
    prompt->tmrClose.start(0);
    EXPECT_TRUE(TestSupport::waitFor([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return watched.isNull();
    }));
}

// The box of a published text stands alone: the publish dialog steps aside (hidden) while it
// shows, and comes back after it as the modal dialog it was, with the keyboard in the text, its
// modal run going on until the member closes it. The box is a real one, answered with Enter.
TEST_F(PublishDialogTest, TheDialogStepsAsideWhileTheBoxOfItsPublishedTextShows) {
    MemberPath::setUpApplication();
    logIn(0, AllRights);
    const QString text = QStringLiteral("NB to SH 3t");
    TfrmUpload dialog(*adapter);
    QList<std::pair<QString, bool>> boxes;  // each box's text, and whether the dialog showed
    MessageBoxService::setSink([&](const MessageBoxRequest& request) {
        const std::unique_ptr<QMessageBox> box(makeMessageBox(request));
        QTimer::singleShot(0, box.get(), [&, shown = box.get()] {
            const auto answer = qScopeGuard([shown] { shown->done(QMessageBox::Ok); });
            ASSERT_TRUE(MemberPath::showAndActivate(shown));
            boxes.append({request.text, dialog.isVisible()});
            MemberPath::pause();
            MemberPath::pressKey(Qt::Key_Return);
        });
        box->exec();
        return int(MessageBoxService::IdOk);
    });
    const auto recorder = qScopeGuard([] { BoxRecorder::install(); });
    bool closedByTest = false;
    QWidget* focusAfter = nullptr;
    QWidget* modalAfter = nullptr;
    QTimer::singleShot(0, &dialog, [&] {
        // The member closes the dialog once all is seen, whatever was.
        const auto close = qScopeGuard([&] {
            QTimer::singleShot(0, &dialog, [&] {
                closedByTest = true;
                dialog.reject();
            });
        });
        ASSERT_TRUE(MemberPath::showAndActivate(&dialog));
        MemberPath::typeText(text);
        for (int i = 0; i < 30 && MemberPath::focus() != dialog.btnMulti; ++i)
            MemberPath::pressKey(Qt::Key_Tab);
        ASSERT_EQ(MemberPath::focus(), dialog.btnMulti);
        MemberPath::pressKey(Qt::Key_Space);
        ASSERT_TRUE(TestSupport::waitFor([&] { return !boxes.isEmpty() && dialog.isVisible(); }));
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        focusAfter = MemberPath::focus();
        modalAfter = QApplication::activeModalWidget();
    });
    const int result = dialog.exec();

    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].first, text);
    EXPECT_FALSE(boxes[0].second) << "the dialog stayed in view under its box";
    EXPECT_EQ(focusAfter, dialog.txtContent);
    EXPECT_EQ(modalAfter, &dialog);
    EXPECT_TRUE(closedByTest) << "the dialog's modal run ended when it stepped aside";
    EXPECT_EQ(result, int(QDialog::Rejected));
    EXPECT_EQ(stored().size(), 1);
}

TEST_F(PublishDialogTest, TextReachesTheServiceExactlyAsTyped) {
    logIn(0, AllRights);
    auto dialog = open();
    dialog->txtContent->setFocus();
    const QString typed =
        QStringLiteral("上海→宁波 \"急\" a&b=c 100% 𠀀\n第二行 电话13800001111\n第三行 <b>粗</b>");
    dialog->txtContent->setPlainText(typed);
    ASSERT_TRUE(publish(*dialog));

    const QList<FakeMessage> messages = stored();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].content, typed);
    // On the wire each line break is the JSON escape \n, once: no CR, no doubled backslash.
    const QByteArray body = env->service().requestsFor(kUpload).value(0).body;
    EXPECT_EQ(body.count("\\n"), 2) << body.constData();
    EXPECT_FALSE(body.contains("\\\\")) << body.constData();
    EXPECT_FALSE(body.contains("\\r")) << body.constData();
    EXPECT_FALSE(body.contains('\n')) << body.constData();
    // The history keeps the line breaks.
    EXPECT_EQ(util->mSelfPosts.first().content, typed);
}

TEST_F(PublishDialogTest, RepeatPostCarriesTheTextExactly) {
    logIn(0, AllRights);
    auto dialog = open();
    dialog->cboRepeat->setCurrentIndex(2);
    emit dialog->cboRepeat->activated(2);
    const QString typed = QStringLiteral("第一行 \"x\"&y=%\n第二行");
    dialog->txtContent->setPlainText(typed);
    ASSERT_TRUE(publish(*dialog));
    const QList<FakeRepeatPost> repeats = env->state().repeatPosts(memberId);
    ASSERT_EQ(repeats.size(), 1);
    EXPECT_EQ(repeats[0].content, typed);
    EXPECT_EQ(repeats[0].times, 3);  // the first choice of an interval selects "一共重复 3次"
    const QByteArray body = env->service().requestsFor(kRepeat).value(0).body;
    EXPECT_EQ(body.count("\\n"), 1) << body.constData();
    EXPECT_FALSE(body.contains("\\\\")) << body.constData();
}

TEST_F(PublishDialogTest, PressingPublishTwiceSendsOnce) {
    logIn(0, AllRights);
    auto dialog = open();
    dialog->txtContent->setPlainText(QStringLiteral("只发一次"));
    env->service().holdReplies();
    dialog->btnMulti->click();
    ASSERT_TRUE(env->service().waitForRequests(1, std::chrono::seconds(10)));
    QTest::mouseClick(dialog->btnMulti, Qt::LeftButton);
    dialog->btnMulti->click();
    EXPECT_FALSE(dialog->btnMulti->isEnabled());
    env->service().releaseReplies();
    ASSERT_TRUE(TestSupport::waitFor([&] { return !dialog->isPosting(); }));
    ASSERT_TRUE(waitIdle(REQ_POST_DATA));
    EXPECT_EQ(uploads(), 1);
    EXPECT_EQ(stored().size(), 1);
    EXPECT_TRUE(dialog->btnMulti->isEnabled());
}

TEST_F(PublishDialogTest, ClosingDuringAPostSendsOnceAndDropsTheResult) {
    logIn(0, AllRights);
    auto dialog = open();
    dialog->cboRepeat->setCurrentIndex(1);
    emit dialog->cboRepeat->activated(1);
    dialog->txtContent->setPlainText(QStringLiteral("关闭时正在发布"));
    env->service().holdReplies();
    dialog->btnMulti->click();
    ASSERT_TRUE(env->service().waitForRequests(1, std::chrono::seconds(10)));
    dialog->reject();
    dialog.reset();
    const qint64 mark = env->logMark();
    env->service().releaseReplies();
    ASSERT_TRUE(waitIdle(REQ_POST_DATA));
    QCoreApplication::processEvents();

    EXPECT_EQ(uploads(), 1);
    EXPECT_EQ(stored().size(), 1);
    // The result went nowhere: no prompt, no repeat post, the run's timing untouched.
    EXPECT_TRUE(boxTexts().isEmpty()) << boxTexts().join('|').toStdString();
    EXPECT_TRUE(env->service().requestsFor(kRepeat).isEmpty());
    EXPECT_TRUE(state->mFirstPublish);
    EXPECT_GE(env->countLogLines(mark, "INFO", "LOG_ADAPTER", "result dropped"), 1);
}

TEST_F(PublishDialogTest, ANewerDialogIgnoresTheResultOfAClosedOne) {
    logIn(0, AllRights);
    auto first = open();
    first->txtContent->setPlainText(QStringLiteral("第一个窗口的信息"));
    env->service().holdReplies();
    first->btnMulti->click();
    ASSERT_TRUE(env->service().waitForRequests(1, std::chrono::seconds(10)));
    first.reset();
    auto second = open();
    second->txtContent->setPlainText(QStringLiteral("第二个窗口还没发布"));
    env->service().releaseReplies();
    ASSERT_TRUE(waitIdle(REQ_POST_DATA));
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxTexts().isEmpty()) << boxTexts().join('|').toStdString();
    EXPECT_EQ(second->txtContent->toPlainText(), QStringLiteral("第二个窗口还没发布"));
    EXPECT_TRUE(state->mFirstPublish);
}

TEST_F(PublishDialogTest, TenSecondRuleOnTheInjectedClock) {
    logIn(0, NoRepeat);
    auto dialog = open();
    const struct {
        const char* name;
        qint64 afterMs;  // from the first success
        bool sent;
    } steps[] = {
        {"9.9 s later", 9900, false},
        {"clock set back 3 s", -3000, false},
        {"10 s later", 10000, true},
    };
    dialog->txtContent->setPlainText(QStringLiteral("第一条"));
    ASSERT_TRUE(publish(*dialog));
    const QDateTime first = clock;
    EXPECT_FALSE(state->mFirstPublish);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        BoxRecorder::clear();
        clock = first.addMSecs(step.afterMs);
        const int before = uploads();
        const QString text = QStringLiteral("下一条 %1").arg(step.afterMs);
        dialog->txtContent->setPlainText(text);
        ASSERT_TRUE(publish(*dialog));
        EXPECT_EQ(uploads(), before + (step.sent ? 1 : 0));
        if (!step.sent) {
            EXPECT_EQ(lastBox(), QStringLiteral("您发布信息太快，发布时间间隔至少为10秒"));
            EXPECT_EQ(dialog->txtContent->toPlainText(), text);
        }
    }
}

TEST_F(PublishDialogTest, EmptyTextIsRefusedAndTheMemoEmptied) {
    logIn(0, AllRights);
    auto dialog = open();
    dialog->txtContent->setPlainText(QStringLiteral("  \n \n  "));
    dialog->btnMulti->click();
    EXPECT_EQ(lastBox(), QStringLiteral("发布内容不能为空"));
    EXPECT_TRUE(dialog->txtContent->toPlainText().isEmpty());
    EXPECT_FALSE(dialog->isPosting());
    EXPECT_EQ(uploads(), 0);
}

TEST_F(PublishDialogTest, LengthLimitByRole) {
    const struct {
        int role;
        int limit;
    } cases[] = {{3, 255}, {6, 150}, {0, 108}, {1, 108}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role);
        logIn(c.role, AllRights, QStringLiteral("role%1").arg(c.role));
        auto dialog = open();
        dialog->txtContent->setPlainText(QString(c.limit, QChar(u'货')));
        EXPECT_EQ(dialog->txtContent->toPlainText().size(), c.limit);
        EXPECT_FALSE(dialog->lblLimit->isVisible());
        // Typing at the limit adds nothing; pasting beyond it cuts the rest and says so.
        dialog->txtContent->moveCursor(QTextCursor::End);
        QTest::keyClicks(dialog->txtContent, QStringLiteral("x"));
        EXPECT_EQ(dialog->txtContent->toPlainText().size(), c.limit);
        EXPECT_TRUE(dialog->lblLimit->isVisible());
        EXPECT_TRUE(dialog->lblLimit->text().contains(QString::number(c.limit)));
        dialog->txtContent->setPlainText(QString(c.limit + 20, QChar(u'a')));
        EXPECT_EQ(dialog->txtContent->toPlainText(), QString(c.limit, QChar(u'a')));
        dialog->txtContent->setPlainText(QStringLiteral("短"));
        EXPECT_FALSE(dialog->lblLimit->isVisible());
        // A character outside the basic plane is never cut in half.
        dialog->txtContent->setPlainText(QString(c.limit - 1, QChar(u'a')) + QStringLiteral("𠀀"));
        EXPECT_EQ(dialog->txtContent->toPlainText(), QString(c.limit - 1, QChar(u'a')));
    }
}

TEST_F(PublishDialogTest, TheLimitNoteMovesNoControl) {
    // Where each named control sits in the dialog, and the dialog's size: what a click aims at.
    const auto places = [](QWidget* dialog) {
        QStringList lines{
            QStringLiteral("dialog %1x%2").arg(dialog->width()).arg(dialog->height())};
        for (QWidget* widget : dialog->findChildren<QWidget*>()) {
            const QString name = widget->objectName();
            if (name.isEmpty() || name.startsWith(QStringLiteral("qt_")) ||
                name == QStringLiteral("lblLimit") || !widget->isVisibleTo(dialog))
                continue;
            const QRect place(widget->mapTo(dialog, QPoint(0, 0)), widget->size());
            lines.append(QStringLiteral("%1 %2,%3 %4x%5")
                             .arg(name)
                             .arg(place.x())
                             .arg(place.y())
                             .arg(place.width())
                             .arg(place.height()));
        }
        return lines.join(QLatin1Char('\n')).toStdString();
    };
    MemberPath::setUpApplication();
    logIn(0, AllRights);  // 108 characters
    auto dialog = open();
    ASSERT_TRUE(MemberPath::showAndActivate(dialog.get()));
    const std::string before = places(dialog.get());
    ASSERT_NE(before.find("btnMulti"), std::string::npos);

    // Typed: the character after the 108th is refused and the note appears.
    QTest::mouseClick(dialog->txtContent->viewport(), Qt::LeftButton);
    ASSERT_EQ(MemberPath::focus(), dialog->txtContent);
    MemberPath::typeText(QString(108, QLatin1Char('a')) + QStringLiteral("b"));
    ASSERT_TRUE(dialog->lblLimit->isVisible());
    EXPECT_EQ(places(dialog.get()), before);

    // Pasted over the limit after "清空".
    QTest::mouseClick(dialog->btnClear, Qt::LeftButton);
    ASSERT_FALSE(dialog->lblLimit->isVisible());
    EXPECT_EQ(places(dialog.get()), before);
    QApplication::clipboard()->setText(QString(200, QChar(u'货')));
    QTest::mouseClick(dialog->txtContent->viewport(), Qt::LeftButton);
    MemberPath::pressKey(Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(dialog->txtContent->toPlainText().size(), 108);
    ASSERT_TRUE(dialog->lblLimit->isVisible());
    EXPECT_EQ(places(dialog.get()), before);
}

// The dialog opens with the keyboard in the text; Tab goes on to the next control and back,
// Ctrl+Tab types a tab into the text. Published from the keyboard alone.
TEST_F(PublishDialogTest, TheKeyboardStartsInTheTextAndTabMovesOn) {
    MemberPath::setUpApplication();
    logIn(0, AllRights);
    auto dialog = open();
    ASSERT_TRUE(MemberPath::showAndActivate(dialog.get()));
    ASSERT_EQ(MemberPath::focus(), dialog->txtContent);
    MemberPath::typeText(QStringLiteral("SH 5t"));

    MemberPath::pressKey(Qt::Key_Tab);
    EXPECT_EQ(dialog->txtContent->toPlainText(), QStringLiteral("SH 5t"));
    QWidget* next = MemberPath::focus();
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, dialog->txtContent);
    EXPECT_TRUE(dialog->isAncestorOf(next));
    MemberPath::pressKey(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(MemberPath::focus(), dialog->txtContent);
    MemberPath::pressKey(Qt::Key_Tab, Qt::ControlModifier);
    MemberPath::typeText(QStringLiteral("x"));
    EXPECT_EQ(dialog->txtContent->toPlainText(), QStringLiteral("SH 5t\tx"));
    EXPECT_EQ(MemberPath::focus(), dialog->txtContent);

    // On to "发布" by Tab alone, and the space bar presses it.
    for (int i = 0; i < 30 && MemberPath::focus() != dialog->btnMulti; ++i)
        MemberPath::pressKey(Qt::Key_Tab);
    ASSERT_EQ(MemberPath::focus(), dialog->btnMulti);
    MemberPath::pressKey(Qt::Key_Space);
    ASSERT_TRUE(TestSupport::waitFor([&] { return !dialog->isPosting(); }));
    ASSERT_TRUE(waitIdle(REQ_POST_DATA));
    ASSERT_EQ(uploads(), 1);
}

// Alt with a letter never types the letter into the text: "ab" and Alt+S, Alt+U, Alt+F stay "ab".
TEST_F(PublishDialogTest, AltWithALetterNeverTypesIntoTheText) {
    MemberPath::setUpApplication();
    logIn(0, AllRights);
    auto dialog = open();
    ASSERT_TRUE(MemberPath::showAndActivate(dialog.get()));
    ASSERT_EQ(MemberPath::focus(), dialog->txtContent);
    MemberPath::typeText(QStringLiteral("ab"));
    for (const Qt::Key key : {Qt::Key_S, Qt::Key_U, Qt::Key_F})
        MemberPath::pressKey(key, Qt::AltModifier);
    EXPECT_EQ(dialog->txtContent->toPlainText(), QStringLiteral("ab"));
    EXPECT_EQ(MemberPath::focus(), dialog->txtContent);
}

TEST_F(PublishDialogTest, BackslashIsDroppedWhenTypedAndSentWhenPasted) {
    MemberPath::setUpApplication();
    logIn(0, AllRights);
    auto dialog = open();
    ASSERT_TRUE(MemberPath::showAndActivate(dialog.get()));
    QTest::mouseClick(dialog->txtContent->viewport(), Qt::LeftButton);
    ASSERT_EQ(MemberPath::focus(), dialog->txtContent);
    MemberPath::typeText(QStringLiteral("a\\b"));
    EXPECT_EQ(dialog->txtContent->toPlainText(), QStringLiteral("ab"));

    // A pasted text keeps its backslashes, and the service receives it as it stands.
    const QString pasted = QStringLiteral("路径 C:\\货单\\1.txt \"\\n\" 末尾\\");
    dialog->txtContent->clear();
    QApplication::clipboard()->setText(pasted);
    MemberPath::pressKey(Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(dialog->txtContent->toPlainText(), pasted);
    QTest::mouseClick(dialog->btnMulti, Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitFor([&] { return !dialog->isPosting(); }));
    ASSERT_TRUE(waitIdle(REQ_POST_DATA));

    EXPECT_EQ(boxTexts(), QStringList{pasted});  // the success prompt, nothing refused
    const QList<FakeMessage> messages = stored();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].content, pasted);
    // Each backslash goes out escaped once by the JSON writer.
    const QByteArray body = env->service().requestsFor(kUpload).value(0).body;
    const QByteArray sent = R"("content":"路径 C:\\货单\\1.txt \"\\n\" 末尾\\")";
    EXPECT_TRUE(body.contains(sent)) << body.constData();
    EXPECT_EQ(util->mSelfPosts.value(0).content, pasted);
}

// The member reads the box of his published text for eight seconds: the ten seconds count from
// the moment he closed it, not from the success.
TEST_F(PublishDialogTest, TheTenSecondsCountFromClosingTheSuccessBox) {
    MemberPath::setUpApplication();
    logIn(0, NoRepeat);
    auto dialog = open();
    ASSERT_TRUE(MemberPath::showAndActivate(dialog.get()));
    QStringList shown;
    MessageBoxService::setSink([&](const MessageBoxRequest& box) {
        shown.append(box.text);
        if (box.text == QStringLiteral("第一条"))
            clock = clock.addSecs(8);
        return int(MessageBoxService::IdOk);
    });
    const auto recorder = qScopeGuard([] { BoxRecorder::install(); });
    const struct {
        const char* name;
        qint64 afterMs;  // from closing the box
        bool sent;
    } steps[] = {
        {"2 s after closing the box (10 s after the success)", 2000, false},
        {"9.9 s after closing the box", 9900, false},
        {"10.5 s after closing the box", 10500, true},
    };
    ASSERT_TRUE(typeAndPublish(*dialog, QStringLiteral("第一条")));
    ASSERT_EQ(shown, QStringList{QStringLiteral("第一条")});
    const QDateTime closed = clock;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        shown.clear();
        clock = closed.addMSecs(step.afterMs);
        const int before = uploads();
        // Back from the prompt window to the dialog.
        ASSERT_TRUE(MemberPath::showAndActivate(dialog.get()));
        ASSERT_TRUE(typeAndPublish(*dialog, QStringLiteral("下一条")));
        ASSERT_TRUE(waitIdle(REQ_POST_DATA));
        EXPECT_EQ(uploads(), before + (step.sent ? 1 : 0));
        const QStringList expected{step.sent
                                       ? QStringLiteral("下一条")
                                       : QStringLiteral("您发布信息太快，发布时间间隔至少为10秒")};
        EXPECT_EQ(shown, expected);
        dialog->txtContent->clear();
    }
}

// On a laptop's screen the publish dialog fills (1366 x 768 at a 1.5 scale factor, 856 x 640
// with its letters at 120 dots per inch): the member publishes, closes the box of his text with
// Enter, types the next one and clicks "发布" three seconds later. The notice of the published
// text, above every window, covers none of the dialog's controls (or, where no corner of the
// screen is clear of the dialog, stays under it), so his click reaches "发布"; the
// refusal is a box over the dialog, answered with Enter; nothing is sent and the memo keeps his
// text. Ten seconds after he closed the box of the first, the next one goes.
TEST_F(PublishDialogTest, APublishTooSoonIsToldAndTheNoticeLeavesPublishFree) {
    MemberPath::setUpApplication();
    MessageBoxService::setSink(showMessageBox);
    const auto recorderBack = qScopeGuard([] { BoxRecorder::install(); });
    logIn(0, NoRepeat);
    auto dialog = open();
    ASSERT_TRUE(MemberPath::showAndActivate(dialog.get()));
    const QString first = QStringLiteral("NB to SH 3t");
    const QString next = QStringLiteral("SH to NB 5t");
    const auto box = [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); };
    const auto boxHasTheKeyboard = [&] {
        return box() && box()->isAncestorOf(MemberPath::focus());
    };
    // The dialog's controls the notice leaves free, and where they are on the screen.
    const auto covered = [&](const QRect& notice) {
        QStringList names;
        QList<QWidget*> controls{dialog->txtContent};
        for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
            controls.append(button);
        for (QComboBox* list : dialog->findChildren<QComboBox*>())
            controls.append(list);
        for (QWidget* control : std::as_const(controls)) {
            const QRect place(control->mapToGlobal(QPoint(0, 0)), control->size());
            if (control->isVisible() && place.intersects(notice))
                names.append(control->objectName());
        }
        return names;
    };
    QStringList shown;
    QStringList under;
    QRect noticeFrame;
    bool onTop = true;
    QWidget* tooSoonOver = nullptr;
    MemberPath::Script member;
    member.then([&] { QTest::mouseClick(dialog->txtContent->viewport(), Qt::LeftButton); })
        .type(first)
        .then([&] { QTest::mouseClick(dialog->btnMulti, Qt::LeftButton); })
        .then(MemberPath::pause)
        .waitUntil(boxHasTheKeyboard)
        .then(MemberPath::pause)  // he reads it
        .then([&] {
            shown.append(box()->text().remove(QLatin1Char('\n')));
            clock = clock.addSecs(1);
            MemberPath::pressKey(Qt::Key_Return);
        })
        .waitUntil([&] {
            return !box() && openPrompt() && dialog->isVisible() &&
                   MemberPath::focus() == dialog->txtContent;
        })
        .then([&] {
            TfrmUploadPrompt* notice = openPrompt();
            noticeFrame = ScreenFit::frameGeometry(notice);
            onTop = notice->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            under = covered(noticeFrame);
            // Where the screen's bottom-right corner would have put it.
            const QRect corner(
                ScreenFit::pinnedCorner(notice, Qt::RightEdge | Qt::BottomEdge, QPoint()),
                noticeFrame.size());
            std::cout << "the notice's corner: " << corner.x() << "," << corner.y()
                      << ", covering there: " << covered(corner).join(' ').toStdString() << "\n";
        })
        .type(next)
        .then([&] {
            // The click comes from the window system: the box it opens waits in a loop of its own.
            clock = clock.addSecs(3);
            QTimer::singleShot(0, dialog.get(),
                               [&] { QTest::mouseClick(dialog->btnMulti, Qt::LeftButton); });
        })
        .waitUntil(boxHasTheKeyboard)
        .then([&] {
            shown.append(box()->text().remove(QLatin1Char('\n')));
            tooSoonOver = box()->parentWidget();
            MemberPath::pressKey(Qt::Key_Return);
        })
        .waitUntil([&] { return !box(); });
    ASSERT_TRUE(member.run()) << "stuck at step " << member.stuckAt();
    EXPECT_EQ(shown,
              (QStringList{first, QStringLiteral("您发布信息太快，发布时间间隔至少为10秒")}));
    // Where the screen has no corner clear of the dialog, the notice goes under it.
    EXPECT_TRUE(under.isEmpty() || !onTop)
        << "the notice at " << noticeFrame.x() << "," << noticeFrame.y() << " "
        << noticeFrame.width() << "x" << noticeFrame.height() << " covers "
        << under.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(tooSoonOver, dialog.get());
    EXPECT_EQ(dialog->txtContent->toPlainText(), next);
    EXPECT_EQ(uploads(), 1);

    // Ten seconds after he closed the first box.
    clock = clock.addSecs(7);
    MemberPath::Script again;
    again.then([&] { QTest::mouseClick(dialog->btnMulti, Qt::LeftButton); })
        .then(MemberPath::pause)
        .waitUntil(boxHasTheKeyboard)
        .then(MemberPath::pause)  // he reads it
        .then([&] {
            shown.append(box()->text().remove(QLatin1Char('\n')));
            MemberPath::pressKey(Qt::Key_Return);
        })
        .waitUntil([&] { return !box(); });
    ASSERT_TRUE(again.run()) << "stuck at step " << again.stuckAt();
    EXPECT_EQ(shown.value(2), next);
    EXPECT_EQ(uploads(), 2);
    closePrompts();
}

// He publishes and types on at once, so the box of the published text waits for his pause; before
// it, he clicks "发布" again: too soon. The refusal shows over the dialog, which stays in view
// (only the box of the published text has it step aside), and his Enter closes it; then he pauses,
// the box of the published text comes, and after it the dialog is back with all he typed.
TEST_F(PublishDialogTest, ARefusalWhileTheSuccessBoxWaitsShowsOverTheDialog) {
    MemberPath::setUpApplication();
    MessageBoxService::setSink(showMessageBox);
    const auto recorderBack = qScopeGuard([] { BoxRecorder::install(); });
    logIn(0, NoRepeat);
    auto dialog = open();
    ASSERT_TRUE(MemberPath::showAndActivate(dialog.get()));
    const QString first = QStringLiteral("NB to SH 3t");
    const QString next = QStringLiteral("SH to NB 5t");
    const auto box = [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); };
    const auto boxHasTheKeyboard = [&] {
        return box() && box()->isAncestorOf(MemberPath::focus());
    };
    QStringList shown;
    QList<bool> dialogInView;
    QString typedOn;
    const auto answer = [&] {
        shown.append(box()->text().remove(QLatin1Char('\n')));
        dialogInView.append(dialog->isVisible());
        MemberPath::pressKey(Qt::Key_Return);
    };
    MemberPath::Script member;
    member.then([&] { QTest::mouseClick(dialog->txtContent->viewport(), Qt::LeftButton); })
        .type(first)
        .then([&] { QTest::mouseClick(dialog->btnMulti, Qt::LeftButton); })
        .waitUntil([&] { return MemberPath::focus() == dialog->txtContent; })
        .waitUntil([&] {
            MemberPath::typeText(QStringLiteral("+"));
            typedOn += QLatin1Char('+');
            return !dialog->isPosting();
        })
        .type(next)
        .then([&] {
            // The click comes from the window system: the box it opens waits in a loop of its own.
            QTimer::singleShot(0, dialog.get(),
                               [&] { QTest::mouseClick(dialog->btnMulti, Qt::LeftButton); });
        })
        .waitUntil(boxHasTheKeyboard)
        .then(answer)
        .waitUntil([&] { return !box(); })
        .then(MemberPath::pause)
        .waitUntil(boxHasTheKeyboard)
        .then(MemberPath::pause)  // he reads it
        .then(answer)
        .waitUntil([&] { return !box() && dialog->isVisible(); });
    ASSERT_TRUE(member.run()) << "stuck at step " << member.stuckAt();
    EXPECT_EQ(shown,
              (QStringList{QStringLiteral("您发布信息太快，发布时间间隔至少为10秒"), first}));
    EXPECT_EQ(dialogInView, (QList<bool>{true, false}));
    // The refused "发布" took nothing of it: the published text alone left the memo.
    EXPECT_EQ(dialog->txtContent->toPlainText(), typedOn + next);
    EXPECT_EQ(uploads(), 1);
    closePrompts();
}

TEST_F(PublishDialogTest, FailedPublishKeepsTheTextAndAllowsAnotherTry) {
    logIn(0, AllRights);
    auto dialog = open();
    env->service().script(kUpload, FakeReply::service(301, {}, QStringLiteral("no permission")));
    dialog->txtContent->setPlainText(QStringLiteral("第一次失败"));
    ASSERT_TRUE(publish(*dialog));
    EXPECT_EQ(lastBox(), QStringLiteral("发送失败！！！请检查信息内容是否含有非法字符或文字过多"));
    EXPECT_EQ(dialog->txtContent->toPlainText(), QStringLiteral("第一次失败"));
    EXPECT_TRUE(dialog->btnMulti->isEnabled());
    EXPECT_TRUE(state->mFirstPublish);
    EXPECT_EQ(util->mSelfPosts.size(), 1);
    ASSERT_TRUE(publish(*dialog));
    EXPECT_EQ(stored().size(), 1);
}

TEST_F(PublishDialogTest, AnUnreachableServiceIsNotBlamedOnTheText) {
    MemberPath::setUpApplication();
    logIn(0, AllRights);
    auto dialog = open();
    ASSERT_TRUE(MemberPath::showAndActivate(dialog.get()));
    const QString publishFailed =
        QStringLiteral("发送失败！！！请检查信息内容是否含有非法字符或文字过多");
    const QString notPublished = QStringLiteral("已核对：信息没有发布成功，您可以再次发布");
    FakeReply dropped;
    dropped.closeWithoutReply = true;
    const struct {
        const char* name;
        FakeReply reply;
        QString shown;
    } cases[] = {
        // No answer: the network, not the member's text, and the newest messages tell whether it
        // went out.
        {"connection dropped", dropped, notPublished},
        {"unreadable answer", FakeReply::raw(200, "<html>"), notPublished},
        // The service refused the message: the publishing text.
        {"refused", FakeReply::service(301, {}, QStringLiteral("no")), publishFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BoxRecorder::clear();
        env->service().script(kUpload, c.reply);
        ASSERT_TRUE(typeAndPublish(*dialog, QStringLiteral("上海到宁波")));
        EXPECT_EQ(boxTexts(), QStringList{c.shown});
        EXPECT_EQ(dialog->txtContent->toPlainText(), QStringLiteral("上海到宁波"));
        dialog->txtContent->clear();
    }
    EXPECT_TRUE(stored().isEmpty());
}

// He publishes and types on in the memo at once, 8 keys a second, while the answer is awaited
// and after it. The box that tells how it went (published, found not published by the check,
// refused) waits until he pauses; then his Enter closes it. The memo and the draft hold all he
// typed since: the published text alone leaves the memo, a text not published stays.
TEST_F(PublishDialogTest, TheNextMessageTypedAtOnceStaysInTheMemoAndTheDraft) {
    MemberPath::setUpApplication();
    MessageBoxService::setSink(showMessageBox);
    const auto recorderBack = qScopeGuard([] { BoxRecorder::install(); });
    FakeReply dropped;
    dropped.closeWithoutReply = true;
    const QString sent = QStringLiteral("NB to SH 3t");
    const QString next = QStringLiteral("SH to NB 5t tomorrow at 8 ok ");
    const struct {
        const char* name;
        std::optional<FakeReply> reply;
        QString box;
        bool published;
    } cases[] = {
        {"published", std::nullopt, sent, true},
        {"no answer, the check finds it not published", dropped,
         QStringLiteral("已核对：信息没有发布成功，您可以再次发布"), false},
        {"refused", FakeReply::service(301, {}, QStringLiteral("no")),
         QStringLiteral("发送失败！！！请检查信息内容是否含有非法字符或文字过多"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env->state().clear();
        logIn(0, AllRights);
        state->mFirstPublish = true;
        if (c.reply)
            env->service().script(kUpload, *c.reply);
        auto dialog = open();
        ASSERT_TRUE(MemberPath::showAndActivate(dialog.get()));
        QTest::mouseClick(dialog->txtContent->viewport(), Qt::LeftButton);
        MemberPath::typeText(sent);

        QString typed;
        QString boxText;
        bool boxWhileTyping = false;
        const auto box = [] {
            return qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        };
        const auto typeOne = [&] {
            boxWhileTyping = boxWhileTyping || box() != nullptr;
            const QString key = next.at(typed.size() % next.size());
            MemberPath::typeText(key);
            typed += key;
        };
        MemberPath::Script member;
        member.then([&] { QTest::mouseClick(dialog->btnMulti, Qt::LeftButton); })
            .waitUntil([&] { return MemberPath::focus() == dialog->txtContent; })
            // He types on until the answer is in (or the box about it waits), and some more.
            .waitUntil([&] {
                typeOne();
                return !dialog->isPosting() || typed.size() >= 60;
            });
        for (int i = 0; i < 12; ++i)
            member.then(typeOne);
        member.then(MemberPath::pause)
            .waitUntil([&] { return box() && box()->isAncestorOf(MemberPath::focus()); })
            .then(MemberPath::pause)  // he reads it
            .then([&] {
                boxText = box()->text();
                MemberPath::pressKey(Qt::Key_Return);
            })
            .waitUntil([&] { return !box(); });
        ASSERT_TRUE(member.run()) << "stuck at step " << member.stuckAt();
        EXPECT_FALSE(boxWhileTyping) << "the box came while he typed";
        EXPECT_EQ(boxText.remove(QLatin1Char('\n')), c.box);
        const QString memo = c.published ? typed : sent + typed;
        EXPECT_EQ(dialog->txtContent->toPlainText(), memo);
        EXPECT_EQ(PublishDraft::text(), memo);
        closePrompts();
    }
}

// Holds the fake's answers to the own-message list until the test has seen the dialog waiting
// for them, and puts the fake's own handlers back at the end.
class CheckGate {
public:
    CheckGate(FakeService& service, const QByteArray& upload, const QByteArray& selfMsgs)
        : mService(service),
          mUpload(upload),
          mSelfMsgs(selfMsgs),
          mUploadHandler(service.handler(upload)),
          mSelfHandler(service.handler(selfMsgs)) {}
    ~CheckGate() {
        release();
        mService.setHandler(mUpload, mUploadHandler);
        mService.setHandler(mSelfMsgs, mSelfHandler);
    }

    // The fake publishes, then answers with `reply` instead of its confirmation.
    void publishThenAnswer(const FakeReply& reply) {
        mService.setHandler(mUpload, [handler = mUploadHandler, reply](const FakeRequest& r) {
            handler(r);
            return reply;
        });
    }
    // The list waits for release(); `failing` answers with a dropped connection instead.
    void holdCheck(bool failing) {
        mService.setHandler(mSelfMsgs, [gate = mGate, handler = mSelfHandler,
                                        failing](const FakeRequest& r) {
            {
                std::unique_lock lock(gate->mutex);
                gate->opened.wait_for(lock, std::chrono::seconds(20), [&] { return gate->open; });
            }
            if (!failing)
                return handler(r);
            FakeReply dropped;
            dropped.closeWithoutReply = true;
            return dropped;
        });
    }
    void release() {
        std::lock_guard lock(mGate->mutex);
        mGate->open = true;
        mGate->opened.notify_all();
    }

private:
    // Shared with the fake's thread, which may still be in a handler when the test ends.
    struct Shared {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
    };
    FakeService& mService;
    QByteArray mUpload;
    QByteArray mSelfMsgs;
    FakeService::Handler mUploadHandler;
    FakeService::Handler mSelfHandler;
    std::shared_ptr<Shared> mGate = std::make_shared<Shared>();
};

TEST_F(PublishDialogTest, APublishWithoutAnAnswerIsCheckedBeforeItCanGoAgain) {
    const QByteArray kSelfMsgs = "/vd/msg/get_self_msgs";
    const QString found = QStringLiteral("已核对：信息已经发布");
    const QString notPublished = QStringLiteral("已核对：信息没有发布成功，您可以再次发布");
    FakeReply dropped;
    dropped.closeWithoutReply = true;
    FakeReply cutShort = FakeReply::service(0, 1);
    cutShort.dropMidBody = true;
    enum class Fake { PublishesThenAnswers, Refuses };
    const struct {
        const char* name;
        Fake fake;
        FakeReply answer;  // what the member's client receives for the publish
        bool checkFails;
        int copies;         // published copies after the one click
        const char* shown;  // the box after the check; nullptr: the text itself (success)
    } cases[] = {
        {"published, then the connection dropped", Fake::PublishesThenAnswers, dropped, false, 1,
         nullptr},
        {"published, then the reply broke off", Fake::PublishesThenAnswers, cutShort, false, 1,
         nullptr},
        {"published, then an unreadable reply", Fake::PublishesThenAnswers,
         FakeReply::raw(200, "<html>"), false, 1, nullptr},
        {"published, and the check failed too", Fake::PublishesThenAnswers, dropped, true, 1,
         "发布结果未知"},
        {"dropped before publishing", Fake::Refuses, dropped, false, 0, nullptr},
    };
    MemberPath::setUpApplication();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env->state().clear();
        env->service().clearRequests();
        BoxRecorder::clear();
        closePrompts();
        logIn(0, AllRights);
        state->mFirstPublish = true;
        CheckGate gate(env->service(), kUpload, kSelfMsgs);
        if (c.fake == Fake::PublishesThenAnswers)
            gate.publishThenAnswer(c.answer);
        else
            env->service().script(kUpload, c.answer);
        gate.holdCheck(c.checkFails);
        auto dialog = open();
        ASSERT_TRUE(MemberPath::showAndActivate(dialog.get()));
        // With a repeat schedule: it belongs to the message the check finds.
        dialog->cboRepeat->setCurrentIndex(1);
        emit dialog->cboRepeat->activated(1);
        const QString text = QStringLiteral("上海到宁波 %1").arg(QString::fromUtf8(c.name));
        QTest::mouseClick(dialog->txtContent->viewport(), Qt::LeftButton);
        ASSERT_EQ(MemberPath::focus(), dialog->txtContent);
        MemberPath::typeText(text);
        QTest::mouseClick(dialog->btnMulti, Qt::LeftButton);

        // The result is unknown, not "not sent": the dialog says so and reads the newest
        // messages; meanwhile "发布" does nothing.
        ASSERT_TRUE(TestSupport::waitFor([&] {
            return dialog->lblOutcome->isVisible() &&
                   dialog->lblOutcome->text() == QStringLiteral("发布结果未知，正在核对…");
        }));
        ASSERT_TRUE(TestSupport::waitFor(
            [&] { return env->service().requestsFor(kSelfMsgs).size() == 1; }));
        EXPECT_TRUE(boxTexts().isEmpty()) << boxTexts().join('|').toStdString();
        EXPECT_TRUE(dialog->isPosting());
        EXPECT_FALSE(dialog->btnMulti->isEnabled());
        QTest::mouseClick(dialog->btnMulti, Qt::LeftButton);
        if (c.fake == Fake::PublishesThenAnswers && c.answer.closeWithoutReply && !c.checkFails)
            screenshot(dialog.get(), QStringLiteral("publish-result-unknown"));
        gate.release();
        ASSERT_TRUE(TestSupport::waitFor([&] { return !dialog->isPosting(); }));
        ASSERT_TRUE(waitIdle(REQ_REPEAT_POST));

        EXPECT_EQ(uploads(), 1);
        const QList<FakeMessage> messages = stored();
        ASSERT_EQ(messages.size(), c.copies);
        EXPECT_FALSE(boxTexts().join('|').contains(QStringLiteral("网络异常")))
            << boxTexts().join('|').toStdString();
        EXPECT_TRUE(dialog->btnMulti->isEnabled());
        if (c.copies == 1 && !c.shown) {
            // Found among the newest: published, as if the answer had come.
            EXPECT_EQ(boxTexts(), QStringList{text});
            EXPECT_EQ(dialog->lblOutcome->text(), found);
            EXPECT_TRUE(dialog->txtContent->toPlainText().isEmpty());
            EXPECT_FALSE(state->mFirstPublish);
            const QList<FakeRepeatPost> repeats = env->state().repeatPosts(memberId);
            ASSERT_EQ(repeats.size(), 1);
            EXPECT_EQ(repeats[0].parentId, messages[0].id);
            // Pressing "发布" again, as a member who doubts it would, adds no copy.
            clock = clock.addSecs(10);
            QTest::mouseClick(dialog->btnMulti, Qt::LeftButton);
            ASSERT_TRUE(TestSupport::waitFor([&] { return !dialog->isPosting(); }));
            EXPECT_EQ(uploads(), 1);
            EXPECT_EQ(stored().size(), 1);
            continue;
        }
        // Not found, or not known: the member is told, keeps the text, and only a further
        // click of theirs sends it.
        const QString box = c.shown ? QString::fromUtf8(c.shown) : notPublished;
        ASSERT_EQ(boxTexts().size(), 1);
        EXPECT_TRUE(boxTexts()[0].startsWith(box)) << boxTexts()[0].toStdString();
        EXPECT_EQ(dialog->txtContent->toPlainText(), text);
        EXPECT_TRUE(env->state().repeatPosts(memberId).isEmpty());
        EXPECT_TRUE(state->mFirstPublish);
        if (c.copies == 0) {
            gate.release();
            QTest::mouseClick(dialog->btnMulti, Qt::LeftButton);
            ASSERT_TRUE(TestSupport::waitFor([&] { return !dialog->isPosting(); }));
            ASSERT_TRUE(waitIdle(REQ_REPEAT_POST));
            EXPECT_EQ(uploads(), 2);
            EXPECT_EQ(stored().size(), 1);
            EXPECT_EQ(lastBox(), text);
        }
    }
}

TEST_F(PublishDialogTest, CustomScheduleIsCheckedBeforeAnythingIsSent) {
    logIn(3, AllRights);
    auto dialog = open();
    EXPECT_FALSE(dialog->chkUserDefine->isHidden());
    dialog->chkUserDefine->setChecked(true);
    EXPECT_TRUE(dialog->pnlUserDefine->isVisible());
    const struct {
        const char* time;
        int unit;
        const char* times;
        const char* refusal;  // nullptr: sent with the schedule below
        int interval;
        int count;
    } cases[] = {
        {"99999999999", 0, "3", "自定义重发的时间间隔太长", 0, 0},
        {"600000", 2, "3", "自定义重发的时间间隔太长", 0, 0},
        {"30", 0, "99999999999", "自定义重发的次数太多", 0, 0},
        {"", 0, "3", "自定义重发的时间间隔必须是大于0的整数", 0, 0},
        {"1.5", 1, "3", "自定义重发的时间间隔必须是大于0的整数", 0, 0},
        {"30", 0, "10", nullptr, 30, 10},
        // The privileged role has no count limit beyond the lists' 1000.
        {"1", 1, "5000", nullptr, 60, 5000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        BoxRecorder::clear();
        state->mFirstPublish = true;
        dialog->editTime->setText(QString::fromUtf8(c.time));
        dialog->cboTimeUnit->setCurrentIndex(c.unit);
        dialog->editRepeartNum->setText(QString::fromUtf8(c.times));
        dialog->txtContent->setPlainText(QStringLiteral("自定义重发"));
        const int before = uploads();
        ASSERT_TRUE(publish(*dialog));
        if (c.refusal) {
            EXPECT_EQ(lastBox(), QString::fromUtf8(c.refusal));
            EXPECT_EQ(uploads(), before);
        } else {
            const QList<FakeRepeatPost> repeats = env->state().repeatPosts(memberId);
            ASSERT_FALSE(repeats.isEmpty());
            EXPECT_EQ(lastBox(), QStringLiteral("自定义重发"));
            EXPECT_EQ(repeats.last().timeType, 99);
            EXPECT_EQ(repeats.last().timeInterval, c.interval);
            EXPECT_EQ(repeats.last().times, c.count);
        }
    }
}

TEST_F(PublishDialogTest, RoleSixUnitsAndFieldLengths) {
    logIn(6, AllRights);
    auto dialog = open();
    ASSERT_EQ(dialog->cboTimeUnit->count(), 2);
    EXPECT_EQ(dialog->cboTimeUnit->itemText(0), QStringLiteral("分钟"));
    EXPECT_EQ(dialog->cboTimeUnit->itemText(1), QStringLiteral("小时"));
    EXPECT_EQ(dialog->editTime->maxLength(), 3);
    dialog->chkUserDefine->setChecked(true);
    dialog->editTime->setText(QStringLiteral("5"));
    dialog->cboTimeUnit->setCurrentIndex(1);
    dialog->editRepeartNum->setText(QStringLiteral("2"));
    dialog->txtContent->setPlainText(QStringLiteral("每5小时"));
    ASSERT_TRUE(publish(*dialog));
    const QList<FakeRepeatPost> repeats = env->state().repeatPosts(memberId);
    ASSERT_EQ(repeats.size(), 1);
    EXPECT_EQ(repeats[0].timeInterval, 18000);
    EXPECT_EQ(repeats[0].timeType, 99);

    logIn(0, AllRights, QStringLiteral("plain"));
    auto plain = open();
    EXPECT_TRUE(plain->chkUserDefine->isHidden());
}

// --- repeat controls and remembered settings -------------------------------------------------

TEST_F(PublishDialogTest, RepeatListsFollowTheRights) {
    logIn(0, NoRepeat);
    {
        auto dialog = open();
        EXPECT_FALSE(dialog->cboRepeat->isEnabled());
        EXPECT_FALSE(dialog->cboRepeatCount->isEnabled());
        EXPECT_FALSE(dialog->chkAutoRepeat->isEnabled());
        dialog->txtContent->setPlainText(QStringLiteral("没有重发权限"));
        ASSERT_TRUE(publish(*dialog));
        EXPECT_TRUE(env->service().requestsFor(kRepeat).isEmpty());
        dialog->reject();
        EXPECT_FALSE(util->AutoRepeatEnable);
        EXPECT_EQ(util->AutoRepeatTypeIndex, 0);
        EXPECT_EQ(util->AutoRepeatTimesIndex, 0);
    }
    logIn(0, 0x180, QStringLiteral("noMinutes"));
    state->mFirstPublish = true;
    auto dialog = open();
    ASSERT_EQ(dialog->cboRepeat->count(), 7);
    dialog->cboRepeat->setCurrentIndex(1);
    emit dialog->cboRepeat->activated(1);
    EXPECT_EQ(dialog->cboRepeatCount->currentText(), QStringLiteral("一共重复 3次"));
    dialog->txtContent->setPlainText(QStringLiteral("三分钟"));
    ASSERT_TRUE(publish(*dialog));
    const QList<FakeRepeatPost> repeats = env->state().repeatPosts(memberId);
    ASSERT_EQ(repeats.size(), 1);
    EXPECT_EQ(repeats[0].timeType, 1);
    EXPECT_EQ(repeats[0].timeInterval, 180);
    dialog->cboRepeat->setCurrentIndex(0);
    emit dialog->cboRepeat->activated(0);
    EXPECT_EQ(dialog->cboRepeatCount->count(), 0);
}

TEST_F(PublishDialogTest, RememberedChoicesComeBackAndAreCutToTheLists) {
    logIn(0, 0x180);
    util->AutoRepeatEnable = true;
    util->AutoRepeatTypeIndex = 40;
    util->AutoRepeatTimesIndex = 40;
    util->ClickAutoRepeatEnable = false;
    util->KeepRepeat = false;
    util->KeepRepeatClick = false;
    util->DefaultUploadTypeIndex = 2;
    auto dialog = open();
    EXPECT_TRUE(dialog->rbRailway->isChecked());
    EXPECT_EQ(dialog->cboRepeat->currentIndex(), dialog->cboRepeat->count() - 1);
    EXPECT_EQ(dialog->cboRepeatCount->currentIndex(), dialog->cboRepeatCount->count() - 1);
    EXPECT_TRUE(dialog->chkAutoRepeat->isChecked());
    EXPECT_TRUE(util->ClickAutoRepeatEnable);
    EXPECT_FALSE(dialog->chkKeepRepeat->isChecked());
    dialog->chkKeepRepeat->setChecked(true);
    EXPECT_TRUE(util->KeepRepeat);
    EXPECT_TRUE(util->KeepRepeatClick);
    dialog->rbGoods->setChecked(true);
    EXPECT_EQ(util->DefaultUploadTypeIndex, 1);
    // The hidden "飞箱" choice keeps the remembered kind as it was.
    dialog->rbBlankBox->setChecked(true);
    EXPECT_EQ(util->DefaultUploadTypeIndex, 1);
    dialog->cboRepeat->setCurrentIndex(2);
    dialog->cboRepeatCount->setCurrentIndex(4);
    dialog->reject();
    EXPECT_TRUE(util->AutoRepeatEnable);
    EXPECT_EQ(util->AutoRepeatTypeIndex, 2);
    EXPECT_EQ(util->AutoRepeatTimesIndex, 4);
}

TEST_F(PublishDialogTest, EveryListShowsItsItemsWhole) {
    // The widest items each role sees: all intervals and counts, both sets of time units. The
    // count list is filled only when the member picks an interval, after the dialog is shown.
    MemberPath::setUpApplication();
    for (const int role : {3, 6}) {
        SCOPED_TRACE(role);
        logIn(role, AllRights, QStringLiteral("lists%1").arg(role));
        auto dialog = open();
        ASSERT_TRUE(MemberPath::showAndActivate(dialog.get()));
        ASSERT_EQ(dialog->cboRepeatCount->count(), 0);
        QTest::mouseClick(dialog->cboRepeat, Qt::LeftButton);
        ASSERT_TRUE(TestSupport::waitFor([&] { return dialog->cboRepeat->view()->isVisible(); }));
        for (int i = 0; i < 4; ++i)
            MemberPath::pressKey(Qt::Key_Down);
        MemberPath::pressKey(Qt::Key_Return);
        ASSERT_EQ(dialog->cboRepeat->currentIndex(), 4);
        ASSERT_EQ(dialog->cboRepeatCount->count(), 17);
        QTest::mouseClick(dialog->chkUserDefine, Qt::LeftButton, Qt::NoModifier,
                          QPoint(6, dialog->chkUserDefine->height() / 2));
        ASSERT_TRUE(dialog->cboTimeUnit->isVisible());
        int checked = 0;
        EXPECT_EQ(DropDownCheck::clippedItems(dialog.get(), &checked).toStdString(), "");
        EXPECT_EQ(checked, 3);
    }
}

// --- history -----------------------------------------------------------------------------------

TEST_F(PublishDialogTest, HistoryPickerRoundTrip) {
    logIn(0, AllRights);
    util->AddSelfPost(QStringLiteral("旧的一条"), 1);
    util->AddSelfPost(QStringLiteral("散货第一行\n第二行"), 2);
    auto dialog = open();
    bool picked = false;
    QTimer::singleShot(0, [&] {
        auto* picker = qobject_cast<TfrmChoHistories*>(QApplication::activeModalWidget());
        ASSERT_NE(picker, nullptr);
        ASSERT_EQ(picker->lstHistories->count(), 2);
        // One line per entry in the one-line form: a blank run becomes one blank, each line
        // break two blanks.
        EXPECT_EQ(picker->lstHistories->item(0)->text(),
                  QStringLiteral("[散货] 散货第一行  第二行  "));
        picker->lstHistories->setCurrentRow(0);
        screenshot(picker, QStringLiteral("publish-history"));
        picker->btnOK->click();
        picked = true;
    });
    dialog->btnHistories->click();
    ASSERT_TRUE(picked);
    EXPECT_EQ(dialog->txtContent->toPlainText(), QStringLiteral("散货第一行\n第二行"));
    EXPECT_TRUE(dialog->rbGoods->isChecked());
    ASSERT_TRUE(publish(*dialog));
    ASSERT_EQ(stored().size(), 1);
    EXPECT_EQ(stored()[0].content, QStringLiteral("散货第一行\n第二行"));
    EXPECT_EQ(stored()[0].type, 2);
}

TEST_F(PublishDialogTest, HistoryPickerChoosesAndDeletes) {
    TfrmChoHistories empty;
    empty.btnOK->click();
    empty.btnDelete->click();
    EXPECT_EQ(boxTexts(), (QStringList{"您必须选择一条信息", "您必须选择一条信息"}));
    EXPECT_EQ(empty.result(), 0);

    util->AddSelfPost(QStringLiteral("三"), 1);
    util->AddSelfPost(QStringLiteral("二"), 3);
    util->AddSelfPost(QStringLiteral("一 飞箱"), 10);
    TfrmChoHistories picker;
    ASSERT_EQ(picker.lstHistories->count(), 3);
    picker.lstHistories->setCurrentRow(1);
    picker.btnDelete->click();
    ASSERT_EQ(util->mSelfPosts.size(), 2);
    EXPECT_EQ(picker.lstHistories->currentRow(), 1);
    EXPECT_TRUE(picker.lstHistories->currentItem()->text().startsWith(QStringLiteral("[拼箱]")));
    picker.btnDelete->click();
    EXPECT_EQ(picker.lstHistories->selectedItems().size(), 0);
    picker.lstHistories->setCurrentRow(0);
    picker.btnOK->click();
    EXPECT_EQ(picker.result(), int(QDialog::Accepted));
    EXPECT_EQ(picker.chosenContent(), QStringLiteral("一 飞箱"));
    EXPECT_EQ(picker.chosenType(), 0);
}

TEST_F(PublishDialogTest, HistoryPopupAppliesTheKindRule) {
    const struct {
        int usertype;
        const char* refusal;  // for the "[飞箱]" entry
    } cases[] = {{3, "不能发布【飞箱】类型，请选择其他历史记录"}, {5, nullptr}, {21, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.usertype);
        env->state().clear();
        util->mSelfPosts.clear();
        util->AddSelfPost(QStringLiteral("飞箱的旧信息"), 10);
        util->AddSelfPost(QStringLiteral("车聘的旧信息"), 4);
        logIn(0, AllRights, QStringLiteral("kind"), c.usertype);
        state->mFirstPublish = true;
        BoxRecorder::clear();
        auto dialog = open();
        dialog->btnHistPopup->click();
        ASSERT_TRUE(dialog->pnlPopup->isVisible());
        ASSERT_EQ(dialog->lstMessage->count(), 2);
        emit dialog->lstMessage->itemDoubleClicked(dialog->lstMessage->item(1));
        if (c.refusal) {
            EXPECT_EQ(lastBox(), QString::fromUtf8(c.refusal));
            EXPECT_TRUE(dialog->txtContent->toPlainText().isEmpty());
            EXPECT_TRUE(dialog->rbBox->isChecked());
            continue;
        }
        EXPECT_TRUE(dialog->rbBlankBox->isChecked());
        EXPECT_EQ(dialog->txtContent->toPlainText(), QStringLiteral("飞箱的旧信息"));
        ASSERT_TRUE(publish(*dialog));
        ASSERT_EQ(stored().size(), 1);
        EXPECT_EQ(stored()[0].type, 10);
        // Publishing refreshes the open pop-up: the entry moved to the front.
        EXPECT_TRUE(dialog->lstMessage->item(0)->text().startsWith(QStringLiteral("[飞箱]")));
        if (c.usertype == 21) {
            emit dialog->lstMessage->itemDoubleClicked(dialog->lstMessage->item(1));
            EXPECT_EQ(lastBox(), QStringLiteral("只能发布【飞箱】类型，请选择其他历史记录"));
        }
    }
}

TEST_F(PublishDialogTest, ProfileAndCertificationGoThroughTheirHooks) {
    logIn(0, AllRights);
    DialogHooksGuard hooks;
    int filled = 0;
    int certified = 0;
    DialogHooks::instance().fillUserInfo = [&](QWidget*) { ++filled; };
    DialogHooks::instance().onlineCertification = [&](QWidget*) { ++certified; };
    auto dialog = open();
    dialog->btnFillUserinfo->click();
    dialog->btnOnlineAuth->click();
    EXPECT_EQ(filled, 1);
    EXPECT_EQ(certified, 1);
    state->mProfileFilled = true;
    dialog->btnFillUserinfo->click();
    EXPECT_EQ(filled, 1);
    EXPECT_EQ(lastBox(), QStringLiteral("您已经补登过资料，需要重新登录才能再次操作"));
    DialogHooks::instance().fillUserInfo = nullptr;
    DialogHooks::instance().onlineCertification = nullptr;
    state->mProfileFilled = false;
    dialog->btnFillUserinfo->click();
    dialog->btnOnlineAuth->click();
}

TEST_F(PublishDialogTest, Screenshot) {
    logIn(3, AllRights);
    util->AddSelfPost(QStringLiteral("上海-宁波 拼箱 2方 今天走 13800001111"), 1);
    util->AddSelfPost(QStringLiteral("天津港散货 30吨 求车\n联系电话 022-12345678"), 2);
    auto dialog = open();
    dialog->txtContent->setPlainText(
        QStringLiteral("上海到广州 拼箱 3方 明天装货\n价格面议 联系人 王先生 13800001111"));
    dialog->cboRepeat->setCurrentIndex(4);
    emit dialog->cboRepeat->activated(4);
    dialog->btnHistPopup->click();
    const QString path = screenshot(dialog.get(), QStringLiteral("publish"));
    EXPECT_TRUE(QFile::exists(path));
}

}  // namespace

// --- a slow service, the keyboard, nothing typed thrown away -----------------------------------

namespace {

const QByteArray kSelfMsgs = "/vd/msg/get_self_msgs";

// Puts the fake's handlers of the upload and the own-message list back at the end.
struct HandlersGuard {
    FakeService& service;
    FakeService::Handler upload = service.handler(kUpload);
    FakeService::Handler selfMsgs = service.handler(kSelfMsgs);
    ~HandlersGuard() {
        service.setHandler(kUpload, upload);
        service.setHandler(kSelfMsgs, selfMsgs);
    }
};

}  // namespace

// The service holds the upload longer than the client waits and stores it only after the
// client's first look at the member's newest messages. That look finds nothing, which proves
// nothing: the result stays unknown and "发布" sends nothing, and a later look finds the message.
// One click, one post. (The client's limit is cut to 1.5 s of silence; the order of events is
// what counts.)
TEST_F(PublishDialogTest, ASlowServiceThatStoresLateGetsThePostOnce) {
    MemberPath::setUpApplication();
    logIn(0, AllRights);
    adapter->postDataRequest().mTimeouts.receiveTimeout = 1500;
    HandlersGuard handlers{env->service()};
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        bool stored = false;
        int looks = 0;
    };
    auto shared = std::make_shared<Shared>();
    env->service().setHandler(kUpload, [](const FakeRequest&) {
        FakeReply late = FakeReply::service(0, 1);
        late.delayMs = 60000;
        return late;
    });
    // The second look is answered once the service has stored the message.
    env->service().setHandler(kSelfMsgs, [shared, list = handlers.selfMsgs](const FakeRequest& r) {
        std::unique_lock lock(shared->mutex);
        if (++shared->looks >= 2)
            shared->changed.wait_for(lock, std::chrono::seconds(20),
                                     [&] { return shared->stored; });
        lock.unlock();
        return list(r);
    });
    checkDelays = {0, 0, 0};
    auto dialog = open();
    ASSERT_TRUE(MemberPath::showAndActivate(dialog.get()));
    const QString text = QStringLiteral("上海到宁波 慢服务");
    MemberPath::typeText(text);
    QTest::mouseClick(dialog->btnMulti, Qt::LeftButton);

    // The client gave up and looked once (the second look is in hand): nothing stored yet.
    ASSERT_TRUE(
        TestSupport::waitFor([&] { return env->service().requestsFor(kSelfMsgs).size() == 2; },
                             std::chrono::seconds(20)));
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_TRUE(boxTexts().isEmpty()) << boxTexts().join('|').toStdString();
    EXPECT_EQ(dialog->lblOutcome->text(),
              QStringLiteral("发布结果未知，服务器可能仍在处理，稍后再核对…"));
    EXPECT_TRUE(dialog->lblOutcome->isVisible());
    EXPECT_TRUE(dialog->isPosting());
    QTest::mouseClick(dialog->btnMulti, Qt::LeftButton);

    // Now the service stores what it held.
    ASSERT_EQ(env->service().requestsFor(kUpload).size(), 1);
    handlers.upload(env->service().requestsFor(kUpload).at(0));
    ASSERT_EQ(stored().size(), 1);
    {
        std::lock_guard lock(shared->mutex);
        shared->stored = true;
        shared->changed.notify_all();
    }
    ASSERT_TRUE(TestSupport::waitFor([&] { return !dialog->isPosting(); }));
    EXPECT_EQ(uploads(), 1);
    EXPECT_EQ(stored().size(), 1);
    EXPECT_EQ(boxTexts(), QStringList{text});
    EXPECT_EQ(dialog->lblOutcome->text(), QStringLiteral("已核对：信息已经发布"));
    EXPECT_TRUE(dialog->txtContent->toPlainText().isEmpty());
}

// Not found after the last look: only then is the member invited to publish again. Between the
// looks "发布" works, but asks first; the answer decides whether anything goes out.
TEST_F(PublishDialogTest, BetweenTheLooksANewPublishIsAskedFirst) {
    MemberPath::setUpApplication();
    logIn(0, AllRights);
    FakeReply dropped;
    dropped.closeWithoutReply = true;
    env->service().script(kUpload, dropped);
    checkDelays = {0, 3600 * 1000};  // the last look comes much later
    auto dialog = open();
    ASSERT_TRUE(MemberPath::showAndActivate(dialog.get()));
    const QString text = QStringLiteral("上海到宁波 再问一次");
    MemberPath::typeText(text);
    QTest::mouseClick(dialog->btnMulti, Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitFor([&] {
        return dialog->publishState() == PublishCheck::State::Waiting &&
               env->service().requestsFor(kSelfMsgs).size() == 1;
    }));
    ASSERT_TRUE(TestSupport::waitFor([&] { return dialog->btnMulti->isEnabled(); }));
    EXPECT_TRUE(boxTexts().isEmpty()) << boxTexts().join('|').toStdString();
    EXPECT_EQ(dialog->txtContent->toPlainText(), text);

    const struct {
        const char* name;
        int answer;
        int uploads;
    } cases[] = {
        {"the member says no", MessageBoxService::IdNo, 1},
        {"the member means it", MessageBoxService::IdYes, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BoxRecorder::clear();
        BoxRecorder::setAnswer(c.answer);
        QTest::mouseClick(dialog->btnMulti, Qt::LeftButton);
        ASSERT_GE(BoxRecorder::count(), 1);
        EXPECT_TRUE(boxTexts()[0].contains(QStringLiteral("发布两次"))) << lastBox().toStdString();
        ASSERT_TRUE(TestSupport::waitFor([&] { return !dialog->isPosting() || c.uploads == 1; }));
        ASSERT_TRUE(waitIdle(REQ_POST_DATA));
        EXPECT_EQ(uploads(), c.uploads);
        EXPECT_EQ(lastBox(), c.uploads == 1 ? boxTexts()[0] : text);
    }
    BoxRecorder::setAnswer(0);
    ASSERT_TRUE(TestSupport::waitFor([&] { return !dialog->isPosting(); }));
    EXPECT_EQ(stored().size(), 1);

    // Closed while a text's fate is open. This dialog's own publication ends with it, so nothing
    // checks the text any more: the next opening has it back, as after a restart (a session that
    // goes on checking keeps it out of the memo meanwhile, see PublishSessionTest).
    env->service().script(kUpload, dropped);
    clock = clock.addSecs(60);
    const QString doubtful = QStringLiteral("宁波到上海 结果未知");
    ASSERT_TRUE(MemberPath::showAndActivate(dialog.get()));
    ASSERT_EQ(MemberPath::focus(), dialog->txtContent);
    MemberPath::typeText(doubtful);
    QTest::mouseClick(dialog->btnMulti, Qt::LeftButton);
    // The looks so far: the first text's check, and the copies there were before it went again.
    ASSERT_TRUE(TestSupport::waitFor([&] {
        return dialog->publishState() == PublishCheck::State::Waiting &&
               env->service().requestsFor(kSelfMsgs).size() == 3;
    }));
    ASSERT_TRUE(MemberPath::showAndActivate(dialog.get()));
    MemberPath::pressKey(Qt::Key_Escape);
    ASSERT_FALSE(dialog->isVisible());
    dialog = open();
    EXPECT_EQ(dialog->txtContent->toPlainText(), doubtful);
    EXPECT_EQ(util->mSelfPosts.value(0).content, doubtful);
}

// While the publish waits for its answer the dialog says so; afterwards the note goes. A publish
// from the keyboard leaves the keyboard in the text, ready for the next message.
TEST_F(PublishDialogTest, AKeyboardPublishSaysItIsUnderWayAndReturnsToTheText) {
    MemberPath::setUpApplication();
    logIn(0, AllRights);
    auto dialog = open();
    ASSERT_TRUE(MemberPath::showAndActivate(dialog.get()));
    ASSERT_EQ(MemberPath::focus(), dialog->txtContent);
    MemberPath::typeText(QStringLiteral("SH 5t"));
    for (int i = 0; i < 30 && MemberPath::focus() != dialog->btnMulti; ++i)
        MemberPath::pressKey(Qt::Key_Tab);
    ASSERT_EQ(MemberPath::focus(), dialog->btnMulti);
    env->service().holdReplies();
    MemberPath::pressKey(Qt::Key_Space);
    ASSERT_TRUE(env->service().waitForRequests(1, std::chrono::seconds(10)));
    EXPECT_TRUE(dialog->lblOutcome->isVisible());
    EXPECT_EQ(dialog->lblOutcome->text(), QStringLiteral("正在发布…"));
    EXPECT_EQ(MemberPath::focus(), dialog->txtContent);
    env->service().releaseReplies();
    ASSERT_TRUE(TestSupport::waitFor([&] { return !dialog->isPosting(); }));
    EXPECT_EQ(uploads(), 1);
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("SH 5t")});
    EXPECT_FALSE(dialog->lblOutcome->isVisible());
    ASSERT_TRUE(MemberPath::showAndActivate(dialog.get()));
    EXPECT_EQ(MemberPath::focus(), dialog->txtContent);
    MemberPath::typeText(QStringLiteral("NB 3t"));
    EXPECT_EQ(dialog->txtContent->toPlainText(), QStringLiteral("NB 3t"));
}

// The two repeat lists show it when the keyboard reaches them: each looks different with the
// focus than without.
TEST_F(PublishDialogTest, TheRepeatListsShowTheKeyboard) {
    MemberPath::setUpApplication();
    logIn(0, AllRights);
    util->AutoRepeatEnable = true;
    auto dialog = open();
    ASSERT_TRUE(MemberPath::showAndActivate(dialog.get()));
    ASSERT_GT(dialog->cboRepeatCount->count(), 0);
    for (QComboBox* list : {dialog->cboRepeat, dialog->cboRepeatCount}) {
        SCOPED_TRACE(list->objectName().toStdString());
        const QImage without = list->grab().toImage();
        for (int i = 0; i < 30 && MemberPath::focus() != list; ++i)
            MemberPath::pressKey(Qt::Key_Tab);
        ASSERT_EQ(MemberPath::focus(), list);
        const QImage with = list->grab().toImage();
        screenshot(dialog.get(), QStringLiteral("publish-focus-") + list->objectName());
        EXPECT_EQ(with.size(), without.size());
        EXPECT_NE(with, without) << "no focus mark";
    }
}

// Escape folds an open list and nothing more: the history list under ▼ and the repeat lists.
// Closing the dialog, by Escape, "关闭" or the close box, keeps an unpublished text for the next
// opening; a published text does not come back.
TEST_F(PublishDialogTest, EscapeFoldsTheListAndAClosedDialogKeepsItsText) {
    MemberPath::setUpApplication();
    logIn(0, AllRights);
    util->AutoRepeatEnable = true;
    util->AddSelfPost(QStringLiteral("旧的信息"), 1);
    const QString text = QStringLiteral("上海到宁波 没发布");
    auto dialog = open();
    ASSERT_TRUE(MemberPath::showAndActivate(dialog.get()));
    MemberPath::typeText(text);

    // ▼, then Escape on the button and in the list.
    for (bool inList : {false, true}) {
        SCOPED_TRACE(inList ? "in the list" : "on the button");
        QTest::mouseClick(dialog->btnHistPopup, Qt::LeftButton);
        ASSERT_TRUE(dialog->pnlPopup->isVisible());
        if (inList) {
            QTest::mouseClick(
                dialog->lstMessage->viewport(), Qt::LeftButton, {},
                dialog->lstMessage->visualItemRect(dialog->lstMessage->item(0)).center());
            ASSERT_EQ(MemberPath::focus(), dialog->lstMessage);
        }
        MemberPath::pressKey(Qt::Key_Escape);
        EXPECT_FALSE(dialog->pnlPopup->isVisible());
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->txtContent->toPlainText(), text);
    }
    // A repeat list opened from the keyboard.
    for (QComboBox* list : {dialog->cboRepeat, dialog->cboRepeatCount}) {
        SCOPED_TRACE(list->objectName().toStdString());
        for (int i = 0; i < 30 && MemberPath::focus() != list; ++i)
            MemberPath::pressKey(Qt::Key_Tab);
        ASSERT_EQ(MemberPath::focus(), list);
        MemberPath::pressKey(Qt::Key_F4);
        ASSERT_TRUE(TestSupport::waitFor([&] { return list->view()->isVisible(); }));
        MemberPath::pressKey(Qt::Key_Escape);
        ASSERT_TRUE(TestSupport::waitFor([&] { return !list->view()->isVisible(); }));
        EXPECT_TRUE(dialog->isVisible());
    }

    // Each way of closing keeps the text; the next opening shows it.
    enum class Close { Escape, CloseButton, CloseBox };
    for (Close close : {Close::Escape, Close::CloseButton, Close::CloseBox}) {
        SCOPED_TRACE(int(close));
        ASSERT_TRUE(MemberPath::showAndActivate(dialog.get()));
        if (close == Close::Escape)
            MemberPath::pressKey(Qt::Key_Escape);
        else if (close == Close::CloseButton)
            QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
        else
            MemberPath::pressCloseBox(dialog.get());
        ASSERT_FALSE(dialog->isVisible());
        dialog = open();
        ASSERT_TRUE(MemberPath::showAndActivate(dialog.get()));
        EXPECT_EQ(dialog->txtContent->toPlainText(), text);
        EXPECT_EQ(MemberPath::focus(), dialog->txtContent);
    }
    // Published, closed, opened: empty.
    QTest::mouseClick(dialog->btnMulti, Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitFor([&] { return !dialog->isPosting(); }));
    ASSERT_EQ(uploads(), 1);
    ASSERT_TRUE(MemberPath::showAndActivate(dialog.get()));
    MemberPath::pressKey(Qt::Key_Escape);
    ASSERT_FALSE(dialog->isVisible());
    dialog = open();
    EXPECT_TRUE(dialog->txtContent->toPlainText().isEmpty());
    // Another member's unpublished text is not shown to the next one.
    dialog->txtContent->setPlainText(QStringLiteral("别人的草稿"));
    dialog->reject();
    logIn(0, AllRights, QStringLiteral("other"));
    dialog = open();
    EXPECT_TRUE(dialog->txtContent->toPlainText().isEmpty());
}

TEST_F(PublishDialogTest, TheTextIsKeptOnDiskForItsMemberUntilPublished) {
    MemberPath::setUpApplication();
    logIn(0, AllRights);
    DraftStore& drafts = DraftStore::shared();
    const QString savedName = util->localUserInfo.username;
    const auto restore = qScopeGuard([&] {
        drafts.setPublishDraft(QStringLiteral("pub"), {});
        drafts.flush();
        util->localUserInfo.username = savedName;
    });
    util->localUserInfo.username = QStringLiteral("pub");
    const QString text = QStringLiteral("上海到宁波 断电前");
    auto dialog = open();
    ASSERT_TRUE(MemberPath::showAndActivate(dialog.get()));
    MemberPath::typeText(text);
    // On disk while the dialog is still open: a kill now keeps it.
    EXPECT_TRUE(drafts.pending());
    ASSERT_TRUE(drafts.flush());
    EXPECT_EQ(DraftStore(drafts.path()).publishDraft(QStringLiteral("pub")), text);

    // The next opening shows it.
    dialog.reset();
    dialog = open();
    ASSERT_TRUE(MemberPath::showAndActivate(dialog.get()));
    EXPECT_EQ(dialog->txtContent->toPlainText(), text);

    // Published: gone from disk, and the next opening is empty.
    QTest::mouseClick(dialog->btnMulti, Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitFor([&] { return !dialog->isPosting(); }));
    ASSERT_EQ(uploads(), 1);
    EXPECT_TRUE(drafts.publishDraft(QStringLiteral("pub")).isEmpty());
    ASSERT_TRUE(drafts.flush());
    EXPECT_TRUE(DraftStore(drafts.path()).publishDraft(QStringLiteral("pub")).isEmpty());
    dialog->reject();
    EXPECT_TRUE(open()->txtContent->toPlainText().isEmpty());

    // Another member sees none of a member's draft.
    drafts.setPublishDraft(QStringLiteral("pub"), text);
    util->localUserInfo.username = QStringLiteral("other");
    EXPECT_TRUE(open()->txtContent->toPlainText().isEmpty());
}
