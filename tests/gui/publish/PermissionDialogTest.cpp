/*
 * Tests the permission dialog TfrmUploadPermisson, which reads a member's rights from the get
 * path, shows them as nine tick boxes with labels, and writes them back through the set path. Two
 * helpers turn the dialog's state into strings, one character per label colour and one per box, so
 * each case compares a whole row at once. The expected masks show box i standing for bit 0x100 >>
 * i: for example 0x1A0 is boxes 0, 1 and 3. Submitting goes through a confirmation box, and a read
 * answered for a destroyed dialog must leave a later one untouched.
 */
#include "tests/gui/publish/PublishGuiSupport.h"

#include "gui/publish/TfrmUploadPermisson.h"
#include "tests/gui/MemberPath.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>
#include <cmath>

namespace {

// Paths the fake service files the read and write requests under.
const QByteArray kGet = "/vd/user/get_permission";
const QByteArray kSet = "/vd/user/set_permission";

class PermissionDialogTest : public PublishGuiTest {
protected:
    // Waits for the read to end, then runs queued events so the boxes and labels show its result.
    std::unique_ptr<TfrmUploadPermisson> open(qint32 target) {
        auto dialog = std::make_unique<TfrmUploadPermisson>(*adapter, target);
        dialog->show();
        EXPECT_TRUE(waitIdle(REQ_GET_PERMISSION));
        QCoreApplication::processEvents();
        return dialog;
    }

    // 'R' for a label whose style sheet mentions red, 'b' otherwise.
    static QString colours(const TfrmUploadPermisson& dialog) {
        QString out;
        for (QLabel* label : dialog.labels)
            out.append(label->styleSheet().contains(QStringLiteral("red")) ? QLatin1Char('R')
                                                                           : QLatin1Char('b'));
        return out;
    }
    static QString checks(const TfrmUploadPermisson& dialog) {
        QString out;
        for (QCheckBox* box : dialog.boxes)
            out.append(box->isChecked() ? QLatin1Char('x') : QLatin1Char('.'));
        return out;
    }
};

// A failed read leaves every box clear and submit disabled, and a click sends nothing and changes
// no rights.
TEST_F(PermissionDialogTest, AFailedReadCanNeverBeSubmitted) {
    logIn(3, 0x1FF);
    const qint32 target = addMember(QStringLiteral("target"), 0, 0x1C0);
    env->service().script(kGet, FakeReply::service(203, {}, QStringLiteral("token invalid")));
    auto dialog = open(target);
    EXPECT_EQ(lastBox(), QStringLiteral("获取发布权限失败"));
    EXPECT_FALSE(dialog->isLoaded());
    EXPECT_FALSE(dialog->btn1->isEnabled());
    EXPECT_EQ(checks(*dialog), QStringLiteral("........."));
    dialog->btn1->click();
    EXPECT_TRUE(env->service().requestsFor(kSet).isEmpty());
    EXPECT_EQ(env->state().memberById(target)->permission, 0x1C0);
}

// "one minute only" loads 0x40, box 2 alone, yet shows boxes 0 to 2 ticked with label 1 red.
// Submitting that as shown sends 0x40|0x80|0x100 = 0x1C0; loads needing no change give -1 and the
// no-change box.
TEST_F(PermissionDialogTest, ReadShowsTheRightsAndMarksChanges) {
    const struct {
        const char* name;
        int loaded;
        const char* checked;
        const char* colours;
        int submitted;  // what "提交" sends without further changes; -1 unchanged
    } cases[] = {
        {"all rights", 0x1FF, "xxxxxxxxx", "bbbbbbbbb", -1},
        {"one minute only", 0x40, "xxx......", "bRbbbbbbb", 0x1C0},
        {"nothing", 0, ".........", "bbbbbbbbb", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env->state().clear();
        BoxRecorder::clear();
        logIn(3, 0x1FF);
        const qint32 target = addMember(QStringLiteral("target"), 0, c.loaded);
        auto dialog = open(target);
        // Exactly one box, the read's success.
        EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("获取发布权限成功")});
        EXPECT_TRUE(dialog->btn1->isEnabled());
        // The loaded mask appears in decimal.
        EXPECT_EQ(dialog->edtOldPer->text(), QString::number(c.loaded));
        EXPECT_EQ(checks(*dialog), QString::fromLatin1(c.checked));
        EXPECT_EQ(colours(*dialog), QString::fromLatin1(c.colours));
        dialog->btn1->click();
        if (c.submitted < 0) {
            EXPECT_EQ(lastBox(), QStringLiteral("发布权限没有变更，不需要去提交"));
            continue;
        }
        ASSERT_TRUE(waitIdle(REQ_SET_PERMISSION));
        QCoreApplication::processEvents();
        // After the write the dialog shows the sent mask in decimal.
        EXPECT_EQ(dialog->edtNewPer->text(), QString::number(c.submitted));
        EXPECT_EQ(lastBox(), QStringLiteral("设定发布权限成功"));
        EXPECT_EQ(env->state().memberById(target)->permission, c.submitted);
    }
}

// From nothing, ticking box 5 (0x08) pulls boxes 0 and 1 along: 0x100|0x80|0x08 = 0x188, all three
// red as changes.
TEST_F(PermissionDialogTest, BoxesPullTheirDependenciesAlong) {
    logIn(3, 0x1FF);
    const qint32 target = addMember(QStringLiteral("target"), 0, 0);
    auto dialog = open(target);
    dialog->boxes[5]->setChecked(true);  // 500次
    EXPECT_EQ(checks(*dialog), QStringLiteral("xx...x..."));
    EXPECT_EQ(colours(*dialog), QStringLiteral("RR...R...").replace('.', 'b'));
    EXPECT_EQ(dialog->checkedMask(), 0x188);

    // Clearing the upload box clears every box and returns every label to the plain colour.
    dialog->chkEnUpload->setChecked(false);
    EXPECT_EQ(checks(*dialog), QStringLiteral("........."));
    EXPECT_EQ(colours(*dialog), QStringLiteral("bbbbbbbbb"));

    // Select-all gives 0x1FF; clearing chkEnRepeat then leaves only box 0, 0x100.
    dialog->chkRepeatAllSelect->setChecked(true);
    EXPECT_EQ(dialog->checkedMask(), 0x1FF);
    dialog->chkEnRepeat->setChecked(false);
    EXPECT_EQ(checks(*dialog), QStringLiteral("x........"));
    EXPECT_EQ(dialog->checkedMask(), 0x100);
}

TEST_F(PermissionDialogTest, ClearingPublishTurnsHeldRightsRed) {
    logIn(3, 0x1FF);
    // 0x1A0 loads boxes 0, 1 and 3; clearing upload unticks them and turns exactly those labels
    // red.
    const qint32 target = addMember(QStringLiteral("target"), 0, 0x1A0);
    auto dialog = open(target);
    EXPECT_EQ(checks(*dialog), QStringLiteral("xx.x....."));
    dialog->chkEnUpload->setChecked(false);
    EXPECT_EQ(colours(*dialog), QStringLiteral("RRbRbbbbb"));
    // Refused by the member's answer: nothing is sent.
    BoxRecorder::setAnswer(MessageBoxService::IdNo);
    dialog->btn1->click();
    EXPECT_EQ(lastBox(), QStringLiteral("确定要提交吗? "));
    EXPECT_TRUE(env->service().requestsFor(kSet).isEmpty());
    BoxRecorder::setAnswer(0);
    // Confirmed this time, but the service refuses with 302; the dialog reports failure and the
    // stored rights stay 0x1A0.
    env->service().script(kSet, FakeReply::service(302, {}, QStringLiteral("没有更改权限")));
    dialog->btn1->click();
    ASSERT_TRUE(waitIdle(REQ_SET_PERMISSION));
    QCoreApplication::processEvents();
    EXPECT_EQ(lastBox(), QStringLiteral("设定发布权限失败"));
    EXPECT_EQ(env->state().memberById(target)->permission, 0x1A0);
}

TEST_F(PermissionDialogTest, ReadAnsweredAfterClosingIsDropped) {
    logIn(3, 0x1FF);
    const qint32 first = addMember(QStringLiteral("first"), 0, 0x1FF);
    const qint32 second = addMember(QStringLiteral("second"), 0, 0);
    env->service().holdReplies();
    // Constructing the dialog is enough to send the read; it is destroyed while its reply is held.
    auto closed = std::make_unique<TfrmUploadPermisson>(*adapter, first);
    ASSERT_TRUE(env->service().waitForRequests(1, std::chrono::seconds(10)));
    closed.reset();
    auto later = std::make_unique<TfrmUploadPermisson>(*adapter, second);
    env->service().releaseReplies();
    ASSERT_TRUE(waitIdle(REQ_GET_PERMISSION));
    QCoreApplication::processEvents();
    // Only the second dialog's own read counts: the first member's rights never show there.
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("获取发布权限成功")});
    EXPECT_EQ(checks(*later), QStringLiteral("........."));
    // The second dialog shows only its own member's empty rights.
    EXPECT_EQ(later->loadedMask(), 0);
}

// Each label's text must sit right of its own tick box, centred within half the box's height. It
// must also be nearer its own box than any other box, and its box nearer it than any other label.
TEST_F(PermissionDialogTest, EachLabelSitsByItsOwnBox) {
    // Where the member sees each tick box and each label's text, in the dialog.
    const auto indicator = [](QCheckBox* box, QWidget* dialog) {
        QStyleOptionButton option;
        option.initFrom(box);
        const QRect rect = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        return rect.translated(box->mapTo(dialog, QPoint(0, 0)));
    };
    const auto text = [](QLabel* label, QWidget* dialog) {
        const QRect inner = label->contentsRect();
        const QSize size(label->fontMetrics().horizontalAdvance(label->text()),
                         label->fontMetrics().height());
        return QStyle::alignedRect(label->layoutDirection(), label->alignment(), size, inner)
            .translated(label->mapTo(dialog, QPoint(0, 0)));
    };
    // Distance between rectangles, 0 when they overlap: a at x 0..10 and b at x 20..30 on one line
    // give dx = max(0, 0-30, 20-10) = 10.
    const auto gap = [](const QRect& a, const QRect& b) {
        const int dx = std::max({0, a.left() - b.right(), b.left() - a.right()});
        const int dy = std::max({0, a.top() - b.bottom(), b.top() - a.bottom()});
        return std::hypot(dx, dy);
    };
    MemberPath::setUpApplication();
    logIn(3, 0x1FF);
    auto dialog = open(addMember(QStringLiteral("target"), 0, 0x1FF));
    ASSERT_TRUE(MemberPath::showAndActivate(dialog.get()));
    for (int i = 0; i < TfrmUploadPermisson::RightCount; ++i) {
        const QString name = dialog->labels[i]->text();
        SCOPED_TRACE(name.toStdString());
        const QRect own = indicator(dialog->boxes[i], dialog.get());
        const QRect caption = text(dialog->labels[i], dialog.get());
        // On the box's line, right of it.
        EXPECT_GT(caption.left(), own.right());
        EXPECT_LT(std::abs(caption.center().y() - own.center().y()), own.height() / 2);
        for (int j = 0; j < TfrmUploadPermisson::RightCount; ++j) {
            if (j == i)
                continue;
            const QString other = dialog->labels[j]->text();
            EXPECT_LT(gap(caption, own), gap(caption, indicator(dialog->boxes[j], dialog.get())))
                << "the label is nearer the box of " << other.toStdString();
            EXPECT_LT(gap(caption, own), gap(own, text(dialog->labels[j], dialog.get())))
                << "the box is nearer the label " << other.toStdString();
        }
    }
}

// Shows the dialog loaded with 0x40, box 2 alone, which displays the pulled-along boxes and a red
// label.
TEST_F(PermissionDialogTest, Screenshot) {
    logIn(3, 0x1FF);
    const qint32 target = addMember(QStringLiteral("target"), 0, 0x40);
    auto dialog = open(target);
    screenshot(dialog.get(), QStringLiteral("permissions"));
}

}  // namespace
