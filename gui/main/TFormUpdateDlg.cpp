/*
 * A modal progress box that can turn into a failure notice. mFailed gates both closing paths,
 * closeEvent and reject, so the box closes only after showFailure, through the OK button's accept
 * or through those paths.
 */
#include "gui/main/TFormUpdateDlg.h"

#include "gui/widgets/ActivityIndicator.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFormUpdateDlg* FormUpdateDlg = nullptr;

TFormUpdateDlg::TFormUpdateDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("升级提醒"));
    // No border icons: nothing to close it with while the download runs.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(365, 211);

    lbl1 = new QLabel(QStringLiteral("软件正在升级，请不要关闭！"), this);
    lbl1->setAlignment(Qt::AlignCenter);
    actvtyndctr1 = new ActivityIndicator(this);
    actvtyndctr1->setFixedSize(150, 150);
    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->hide();
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbl1);
    layout->addWidget(actvtyndctr1, 1, Qt::AlignCenter);
    layout->addWidget(btnOK, 0, Qt::AlignCenter);
}

// The spinner stops and hides, and OK appears with the focus, so the keyboard acts on it at once.
void TFormUpdateDlg::showFailure() {
    mFailed = true;
    lbl1->setText(QStringLiteral("更新失败！"));
    actvtyndctr1->stop();
    actvtyndctr1->hide();
    btnOK->show();
    btnOK->setFocus();
}

void TFormUpdateDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A box shown again after failing keeps its spinner hidden.
    if (!mFailed) {
        actvtyndctr1->show();
        actvtyndctr1->start();
    }
}

void TFormUpdateDlg::closeEvent(QCloseEvent* event) {
    // The window manager may still offer a close: honour it only once the failure shows.
    if (mFailed)
        QDialog::closeEvent(event);
    else
        event->ignore();
}

// Escape arrives here rather than at closeEvent, and it too is ignored until the failure shows.
void TFormUpdateDlg::reject() {
    if (mFailed)
        QDialog::reject();
}
