#pragma once

#include <QDialog>

class QLabel;

// The release notes, shown once on the first run of a new version.
class TyNewVersionDlg : public QDialog {
    Q_OBJECT
public:
    explicit TyNewVersionDlg(QWidget* parent = nullptr);

    QLabel* newInfo = nullptr;
};

// While the release notes are open.
extern TyNewVersionDlg* yNewVersionDlg;
