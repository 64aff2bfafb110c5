/*
 * Builds the release-notes dialog: a fixed text in a wrapped label anchored top-left, above a
 * confirm button on the right that accepts the dialog. UpdateChain sets the global pointer when it
 * opens the dialog and clears it when the dialog closes.
 */
#include "gui/main/TyNewVersionDlg.h"

#include "gui/main/DialogFrame.h"
#include "gui/widgets/ChineseFonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TyNewVersionDlg* yNewVersionDlg = nullptr;

TyNewVersionDlg::TyNewVersionDlg(QWidget* parent) : QDialog(parent) {
    DialogFrame::setUp(*this, QStringLiteral("版本更新说明"), QSize(462, 280));

    newInfo = new QLabel(this);
    // Plain text, so the notes are never read as rich text, and the "\n" breaks keep the numbered
    // items on separate lines.
    newInfo->setTextFormat(Qt::PlainText);
    newInfo->setWordWrap(true);
    newInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    newInfo->setFont(ChineseFonts::tahoma(13));
    newInfo->setText(
        QStringLiteral("1.发布支持换行，调整信息显示格式\n"
                       "2.设置中增加设置字间距功能\n"
                       "3.重发管理中信息由新到旧排列"));

    auto* btn1 = new QPushButton(QStringLiteral("确定"), this);
    connect(btn1, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    // Stretch factor 1 gives the label all spare height and keeps the button row at the bottom.
    layout->addWidget(newInfo, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn1);
    layout->addLayout(buttons);
}
