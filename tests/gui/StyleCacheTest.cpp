// The style's pixmaps over a long run: a box repainted again and again, as the board's bars are
// with every new message, leaves the heap as it found it.
#include "tests/gui/MemberPath.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleHints>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <malloc.h>

namespace {

qint64 heapInUse() {
    return qint64(mallinfo2().uordblks);
}

// Counts the paints a widget gets.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

TEST(StyleCacheTest, RepaintingStyledWidgetsKeepsTheHeapFlat) {
    MemberPath::setUpApplication();
    QWidget bar;
    auto* layout = new QHBoxLayout(&bar);
    auto* box = new QComboBox;
    box->setEditable(true);
    box->addItems({QStringLiteral(u"上海"), QStringLiteral(u"钢材")});
    auto* count = new QLabel;
    auto* search = new QPushButton(QStringLiteral(u"搜索"));
    auto* line = new QLineEdit;
    layout->addWidget(box);
    layout->addWidget(count);
    layout->addWidget(search);
    layout->addWidget(line);
    ASSERT_TRUE(MemberPath::showAndActivate(&bar));

    // A paint as a new message brings: the count beside the box changes, the bar is drawn.
    const auto repaint = [&](int n) {
        count->setText(QStringLiteral(u"共%1条").arg(n));
        bar.repaint();
    };
    for (int n = 0; n < 200; ++n)  // what the style keeps for the bar's look settles first
        repaint(n);
    const qint64 settled = heapInUse();
    for (int n = 200; n < 4200; ++n)
        repaint(n);
    const qint64 grown = heapInUse() - settled;
    EXPECT_LT(grown, 2 * 1024 * 1024) << "the heap grew by " << grown / 1024 << " KiB";
}

// The search box holds the focus for hours: its cursor blinks about twice a second, and each blink
// paints the box beneath its line. Thousands of blinks leave the heap as they found it (the
// style's cache keys a pixmap by the palette it is handed, and the cache's key table is not
// counted in its limit).
TEST(StyleCacheTest, ABlinkingCursorInTheSearchBoxKeepsTheHeapFlat) {
    MemberPath::setUpApplication();
    QStyleHints* hints = QGuiApplication::styleHints();
    const int flashTime = hints->cursorFlashTime();
    hints->setCursorFlashTime(4);  // a blink every 2 ms instead of every 500 ms
    QWidget bar;
    auto* layout = new QHBoxLayout(&bar);
    auto* box = new QComboBox;
    box->setEditable(true);
    box->addItems({QStringLiteral(u"上海"), QStringLiteral(u"钢材")});
    layout->addWidget(box);
    layout->addWidget(new QPushButton(QStringLiteral(u"搜索")));
    ASSERT_TRUE(MemberPath::showAndActivate(&bar));
    box->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::focusWidget(); }, 5000));
    PaintCounter boxPaints(box);
    const auto blink = [&](int times) {
        const int until = boxPaints.paints + times;
        QElapsedTimer waited;
        waited.start();
        while (boxPaints.paints < until && waited.elapsed() < 120000)
            QTest::qWait(1);
        return boxPaints.paints >= until;
    };
    ASSERT_TRUE(blink(200)) << "the blinking cursor painted the box " << boxPaints.paints
                            << " times";
    const qint64 settled = heapInUse();
    ASSERT_TRUE(blink(5000)) << "the blinking cursor painted the box " << boxPaints.paints
                             << " times";
    const qint64 grown = heapInUse() - settled;
    hints->setCursorFlashTime(flashTime);
    // About 250 bytes a paint kept would be 1.2 MiB.
    EXPECT_LT(grown, 256 * 1024) << "the heap grew by " << grown / 1024 << " KiB over 5000 blinks";
}

}  // namespace
