// The yardstick of the start-up benchmark: an empty Qt Widgets main window that reports its
// first showing on stderr the way the client does, and ends on SIGTERM like it.
#include <QApplication>
#include <QMainWindow>

#include <csignal>
#include <cstdio>

namespace {

class EmptyWindow : public QMainWindow {
protected:
    void showEvent(QShowEvent* event) override {
        QMainWindow::showEvent(event);
        if (!mShown) {
            mShown = true;
            std::fprintf(stderr, "main window shown\n");
        }
    }

private:
    bool mShown = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    EmptyWindow window;
    window.setWindowTitle(QStringLiteral("empty"));
    window.showMaximized();
    return app.exec();
}
