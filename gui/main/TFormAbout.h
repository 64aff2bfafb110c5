#pragma once

#include <QDialog>

class QLabel;

// The about box: the program's icon, name and version.
class TFormAbout : public QDialog {
    Q_OBJECT
public:
    explicit TFormAbout(QWidget* parent = nullptr);

    QLabel* lblVersion = nullptr;
};

// While the about box is open.
extern TFormAbout* FormAbout;
