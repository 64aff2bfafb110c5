// The style's pixmaps over a long run: a box repainted again and again, as the board's bars are
// with every new message, leaves the heap as it found it.
#include "tests/gui/MemberPath.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <malloc.h>

namespace {

qint64 heapInUse() {
    return qint64(mallinfo2().uordblks);
}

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

}  // namespace
