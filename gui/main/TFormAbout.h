#pragma once

#include <QDialog>

class QLabel;

// The about box: the program's icon, name and version. It opens over the window it is given as
// parent (the main window): half its width less 50 and half its height less 100 from its top
// left corner.
class TFormAbout : public QDialog {
    Q_OBJECT
public:
    explicit TFormAbout(QWidget* parent = nullptr);

    QLabel* lblVersion = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};

// While the about box is open.
extern TFormAbout* FormAbout;
