#include "gui/main/TFormAbout.h"

#include "core/MiscUtil.h"
#include "gui/main/DialogFrame.h"
#include "gui/widgets/ChineseFonts.h"
#include "gui/widgets/ScreenFit.h"

#include <QGridLayout>
#include <QIcon>
#include <QLabel>

TFormAbout* FormAbout = nullptr;

TFormAbout::TFormAbout(QWidget* parent) : QDialog(parent) {
    DialogFrame::setUp(*this, QStringLiteral("关于"), QSize(324, 178));

    auto* imgIcon = new QLabel(this);
    imgIcon->setPixmap(QIcon(QStringLiteral(":/tovan/tovan.svg")).pixmap(32, 32));
    imgIcon->setFixedSize(32, 32);

    auto* name = new QLabel(QStringLiteral("Tovan"), this);
    QFont nameFont = ChineseFonts::tahoma(13);
    nameFont.setBold(true);
    name->setFont(nameFont);

    auto* versionCaption = new QLabel(QStringLiteral("版本号："), this);
    lblVersion = new QLabel(this);
    // The version is shown exactly as given, never read as markup.
    lblVersion->setTextFormat(Qt::PlainText);
    if (MiscUtil* util = MiscUtil::instance())
        lblVersion->setText(QString::fromUtf8(util->fileVersion));
    else
        lblVersion->setText(QStringLiteral("0.0.0.0"));

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(24, 24, 24, 24);
    grid->setHorizontalSpacing(16);
    // The icon spans rows 0 and 1 at the left. Column 2 and row 2 take the spare room, so the
    // labels stay at the top left.
    grid->addWidget(imgIcon, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(name, 0, 1, 1, 2);
    grid->addWidget(versionCaption, 1, 1);
    grid->addWidget(lblVersion, 1, 2);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(2, 1);
}

void TFormAbout::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Without a parent, the box stays where the platform put it.
    QWidget* main = parentWidget() ? parentWidget()->window() : nullptr;
    if (!main)
        return;
    // From the main window's own corner, so that the box opens over it wherever it stands; inside
    // the screen where that place is not.
    const QRect frame = ScreenFit::frameGeometry(main);
    // For example, a main frame at (100, 50) sized 800 by 600 gives 100+400-50 and 50+300-100,
    // which is (450, 250).
    ScreenFit::fitAt(
        this, frame.topLeft() + QPoint(frame.width() / 2 - 50, frame.height() / 2 - 100), false);
}
