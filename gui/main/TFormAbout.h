#pragma once

#include <QDialog>

class QLabel;

// The about box: the program's icon, name and version. It opens at a place on the screen that
// depends on the main window's size only (half its width less 50, half its height less 100).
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
